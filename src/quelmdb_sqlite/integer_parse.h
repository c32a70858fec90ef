// Reading the integers that connection texts and answers hold.
#pragma once

#include <cstdint>
#include <string_view>

namespace vusk {

// Returns the signed 64-bit value of text: optional sign, digits each
// optionally followed by "_", all of the text. ValueError "invalid
// integer: <text>", or "Parsed integer outside of valid range" (which wins
// when the digits overflow, whatever follows them).
std::int64_t parseInteger(std::string_view text);

}  // namespace vusk
