/*
 * Decodes big-endian request fields from bytes already received. Header values are returned
 * unjudged, while a query payload must match its frame exactly or raise ValueError.
 */
#include "request_decoding.h"

#include "common/errors.h"

namespace vusk {

namespace {

// The caller guarantees four bytes from offset; 00 00 01 02 gives 258. Widening before the shift
// keeps a high first byte out of the sign bit of int.
std::uint32_t u32At(ByteView bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) << 24 |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 3]);
}

}  // namespace

RequestHeader decodeRequestHeader(ByteView header) {
  check(header.size() == kHeaderSize, "header.size() == kHeaderSize");
  return RequestHeader{u32At(header, 0), u32At(header, 4), u32At(header, 8)};
}

std::string decodeQueryPayload(ByteView payload) {
  if (payload.size() < 5) {
    throw ValueError("query payload of " + std::to_string(payload.size()) +
                     " bytes is shorter than its 5-byte frame");
  }
  const std::uint32_t textLength = u32At(payload, 0);
  // Cannot wrap after the size test above. For "SELECT 1" the payload is 13 bytes, leaving room
  // for 8.
  const std::size_t room = payload.size() - 5;
  if (textLength > room) {
    throw ValueError("query text length " + std::to_string(textLength) +
                     " runs past the payload of " + std::to_string(payload.size()) + " bytes");
  }
  if (textLength < room) {
    throw ValueError("query payload has " + std::to_string(room - textLength) +
                     " bytes after its final byte");
  }
  if (payload.back() != 0x00) throw ValueError("query payload does not end in a 0x00 byte");
  // The explicit length keeps NUL bytes inside the text.
  return std::string(reinterpret_cast<const char*>(payload.data()) + 4, textLength);
}

}  // namespace vusk
