// Decoding typed values (a kind byte, then its body) from received bytes.
// Floating-point bit patterns are little-endian. A read that would leave
// the bytes, a value kind of 14 or more, or nesting deeper than
// kMaxNesting is a malformed reply (IOError "Malformed reply: ..."), and
// nothing outside the given bytes is ever read.
#pragma once

#include <cstdint>
#include <string>

#include "quelmdb_client/wire_kinds.h"
#include "quelmdb_client/wire_value.h"

namespace vusk {

// Arrays and objects nested deeper than this are refused.
inline constexpr int kMaxNesting = 1000;

// Returns the value (kind byte and body) at pos and advances pos past it.
// Decodes without recursion; arrays and objects nested deeper than
// kMaxNesting levels are a malformed reply.
WireValue deserializeValue(ByteView bytes, std::int64_t& pos);

// Returns what wireValueToString(deserializeValue(bytes, pos)) returns,
// under the same limits, but only checks the contents of arrays and
// objects instead of building them: rows keep texts only.
std::string deserializeValueText(ByteView bytes, std::int64_t& pos);

// Returns the count of the array or object at pos, after checking all its
// contents under the limits of deserializeValue; pos is left after it.
// REQUIRES: the byte at pos is fkArray or fkObject.
std::uint32_t checkContainer(ByteView bytes, std::int64_t& pos);

}  // namespace vusk
