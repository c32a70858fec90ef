// The first-time setup of a forum by its end user (--setup).
#pragma once

#include "setup_vuskforum/console_io.h"
#include "setup_vuskforum/tool_settings.h"

namespace vusk {

// Asks the fourteen questions on console, then writes "forum.json" with
// initialiseConfig and creates the database with initialiseDb
// ("vuskforum.db"), and prints "Setup complete!". Nothing is written
// before the last answer is in; every error passes to the caller.
void setup(Console& console, const ToolSettings& settings);

}  // namespace vusk
