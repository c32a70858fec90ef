// Reading a yes/no answer.
#pragma once

#include <string_view>

namespace vusk {

// Returns true for "y", "yes", "true", "1", "on" and false for "n", "no",
// "false", "0", "off", compared after ASCII capitals are lowered and
// underscores removed. ValueError "cannot interpret as a bool: <answer>"
// for anything else.
bool parseYesNo(std::string_view answer);

}  // namespace vusk
