// The byte level of the wire protocol: message framing, the two requests
// the client builds, and field readers over received bytes. Pure
// computation: no I/O and no state between calls.
//
// Integers on the wire are big-endian. Readers take the received bytes and
// a read position that each read advances. A read that would leave the
// bytes is a malformed reply: an IOError whose message starts with
// "Malformed reply: ". Nothing outside the given bytes is ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_client/wire_kinds.h"

namespace vusk {

// The prefix of every malformed-reply message.
inline constexpr std::string_view kMalformedReply = "Malformed reply: ";
// Raises IOError "Malformed reply: <what>".
[[noreturn]] void raiseMalformed(std::string_view what);

// --- writing -----------------------------------------------------------

// Returns size as a wire length; raises ValueError naming `what` when it
// is 2^32 or more, so that nothing is ever framed with a cut length.
std::uint32_t wireLength(std::size_t size, std::string_view what);

// Appends value as 4 bytes, big-endian.
void writeUint32(Bytes& buffer, std::uint32_t value);
// Appends the byte length, then the bytes. A text of 2^32 bytes or more
// raises ValueError and leaves buffer unchanged.
void writeString(Bytes& buffer, std::string_view text);
// Returns the header (kind, payload length, request id), then the payload.
// A payload of 2^32 bytes or more raises ValueError.
Bytes buildMessage(MessageKind kind, std::uint32_t requestId, ByteView payload);
// Returns the payload length of a query whose SQL text has sqlLength
// bytes (the text, its 4-byte length and the final 0x00); raises
// ValueError when the text or the payload would not fit a wire length.
std::uint32_t queryPayloadLength(std::size_t sqlLength);
// Returns the whole query message: the SQL text as a string field, then
// one 0x00. Raises ValueError, before allocating, when it would not fit.
Bytes makeQueryMessage(std::uint32_t requestId, std::string_view sql);
// The same into `message`, in place of what it held and in its storage
// where that suffices; raises before changing it.
void writeQueryMessage(Bytes& message, std::uint32_t requestId, std::string_view sql);

// --- reading -----------------------------------------------------------
// Each reader advances pos past what it read; on a malformed reply pos is
// left unspecified.

// Raises the malformed reply of a read of `width` bytes at pos that does
// not lie within `size` received bytes.
[[noreturn]] void raiseReadPastEnd(std::size_t size, std::int64_t pos, std::uint64_t width);

// Returns the index of the first of `width` bytes at pos and advances pos
// past them; raises a malformed reply unless all of them are there.
inline std::size_t takeBytes(ByteView bytes, std::int64_t& pos, std::uint64_t width) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (pos < 0 || pos > size || static_cast<std::uint64_t>(size - pos) < width) {
    raiseReadPastEnd(bytes.size(), pos, width);
  }
  const auto start = static_cast<std::size_t>(pos);
  pos += static_cast<std::int64_t>(width);
  return start;
}

// Returns the 4 bytes at pos, big-endian.
inline std::uint32_t readUint32(ByteView bytes, std::int64_t& pos) {
  const std::size_t at = takeBytes(bytes, pos, 4);
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}
// Returns the 8 bytes at pos, big-endian.
std::uint64_t readUint64(ByteView bytes, std::int64_t& pos);
// Returns the string field at pos (u32 length, then that many bytes).
std::string readString(ByteView bytes, std::int64_t& pos);
// Returns the byte at pos.
inline std::uint8_t readByte(ByteView bytes, std::int64_t& pos) {
  return bytes[takeBytes(bytes, pos, 1)];
}
// Returns a view of the next `count` bytes.
inline ByteView readRaw(ByteView bytes, std::int64_t& pos, std::uint64_t count) {
  const std::size_t at = takeBytes(bytes, pos, count);
  return bytes.subspan(at, static_cast<std::size_t>(count));
}
// Returns a view of the text of the string field at pos, without copying.
inline ByteView readStringView(ByteView bytes, std::int64_t& pos) {
  const std::uint32_t length = readUint32(bytes, pos);
  return readRaw(bytes, pos, length);
}
// Returns the u32 count at pos once the bytes left after it can hold that
// many elements of at least minBytesEach bytes each; checked before any
// storage is reserved for them. REQUIRES: minBytesEach < 2^32.
std::uint32_t readCount(ByteView bytes, std::int64_t& pos, std::uint64_t minBytesEach);

}  // namespace vusk
