// The text of a decoded value, as rows hold it.
#pragma once

#include <string>

#include "quelmdb_client/wire_value.h"

namespace vusk {

// Returns the value's text as rows hold it.
std::string wireValueToString(const WireValue& value);

}  // namespace vusk
