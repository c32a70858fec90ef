// The first-time setup of a forum by its end user (--setup).
#pragma once

#include <string_view>

#include "setup_vuskforum/console_io.h"
#include "setup_vuskforum/tool_settings.h"

namespace vusk {

// Asks the fourteen questions on console, then writes "forum.json" with
// initialiseConfig and creates the database with initialiseDb
// ("vuskforum.db"), and prints "Setup complete!". Nothing is written
// before the last answer is in; every error passes to the caller.
void setup(Console& console, const ToolSettings& settings);

// Returns the yes/no answer of the TLS question: true for "y", "yes",
// "true", "1", "on" and false for "n", "no", "false", "0", "off", compared
// after ASCII capitals are lowered and underscores removed. ValueError "cannot interpret as a bool:
// <answer>" for anything else.
bool parseYesNo(std::string_view answer);

}  // namespace vusk
