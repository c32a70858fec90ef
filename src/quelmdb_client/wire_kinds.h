// What both ends of the wire name alike: the byte types, the kind codes of
// messages and of typed values, and the size of a message header. Only
// types and constants, so that a server may include this without linking
// the client's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vusk {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Kind codes of the message header; received codes span 1 to 137.
enum class MessageKind : std::uint8_t {
  mkQuery = 0x02,
  mkClose = 0x07,
  mkOk = 0x81,
  mkResultSet = 0x82,
  mkComplete = 0x83,
  mkError = 0x84,
};

inline constexpr std::uint32_t kFirstMessageKind = 1;
inline constexpr std::uint32_t kLastMessageKind = 137;

// Every message starts with its kind, its payload length and its request
// id, each a big-endian u32.
inline constexpr std::size_t kHeaderSize = 12;

// The value type codes, one byte on the wire.
enum class FieldKind : std::uint8_t {
  fkNull = 0,
  fkBool = 1,
  fkInt8 = 2,
  fkInt16 = 3,
  fkInt32 = 4,
  fkInt64 = 5,
  fkFloat32 = 6,
  fkFloat64 = 7,
  fkString = 8,
  fkBytes = 9,
  fkArray = 10,
  fkObject = 11,
  fkVector = 12,
  fkJson = 13,
};

inline constexpr std::uint8_t kLastFieldKind = 13;

}  // namespace vusk
