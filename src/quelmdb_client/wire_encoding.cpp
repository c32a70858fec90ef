/*
 * Frames outgoing messages and reads fields from received bytes. Writers pass each size through
 * wireLength before they change a buffer, so a length that does not fit raises with the buffer
 * untouched. Readers check their range through takeBytes before touching the bytes, and failures
 * there end in raiseMalformed, which gives them one message prefix.
 */
#include "quelmdb_client/wire_encoding.h"

#include <cstring>
#include <limits>
#include <string>

#include "common/errors.h"

namespace vusk {

namespace {

// Writes value big-endian at `at`; returns the position after it.
std::uint8_t* putUint32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
  return at + 4;
}

void appendUint32(Bytes& buffer, std::uint32_t value) {
  std::uint8_t bytes[4];
  putUint32(bytes, value);
  buffer.insert(buffer.end(), bytes, bytes + 4);
}

}  // namespace

void raiseReadPastEnd(std::size_t size, std::int64_t pos, std::uint64_t width) {
  raiseMalformed("a read of " + std::to_string(width) + " bytes at offset " + std::to_string(pos) +
                 " runs past the " + std::to_string(size) + " bytes received");
}

void raiseMalformed(std::string_view what) {
  std::string message(kMalformedReply);
  message.append(what);
  throw IOError(std::move(message));
}

std::uint32_t wireLength(std::size_t size, std::string_view what) {
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw ValueError(std::string(what) + " of " + std::to_string(size) +
                     " bytes is longer than the 4294967295 bytes a wire length can hold");
  }
  return static_cast<std::uint32_t>(size);
}

void writeUint32(Bytes& buffer, std::uint32_t value) { appendUint32(buffer, value); }

void writeString(Bytes& buffer, std::string_view text) {
  // The length is checked while the argument is evaluated, before anything is appended.
  appendUint32(buffer, wireLength(text.size(), "text"));
  buffer.insert(buffer.end(), text.begin(), text.end());
}

Bytes buildMessage(MessageKind kind, std::uint32_t requestId, ByteView payload) {
  const std::uint32_t length = wireLength(payload.size(), "payload");
  Bytes message;
  message.reserve(kHeaderSize + payload.size());
  appendUint32(message, static_cast<std::uint32_t>(kind));
  appendUint32(message, length);
  appendUint32(message, requestId);
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

std::uint32_t queryPayloadLength(std::size_t sqlLength) {
  constexpr std::size_t kPayloadOverhead = 5;  // the text's length field and the final 0x00
  // Checking the text alone first keeps the addition below from wrapping. A text of 4294967290
  // bytes just fits, with a payload of 4294967295; one byte more passes this line and raises on
  // the next.
  wireLength(sqlLength, "SQL text");
  return wireLength(sqlLength + kPayloadOverhead, "query payload");
}

Bytes makeQueryMessage(std::uint32_t requestId, std::string_view sql) {
  Bytes message;
  writeQueryMessage(message, requestId, sql);
  return message;
}

// REQUIRES: sql does not view message's own storage, which resize may move and the fields
// overwrite.
void writeQueryMessage(Bytes& message, std::uint32_t requestId, std::string_view sql) {
  // Framed in one buffer rather than payload first and then a copy, and
  // written in place: a query is sent for every statement.
  const std::uint32_t payloadLength = queryPayloadLength(sql.size());
  // For the 8 bytes of "SELECT 1" the payload is 4 + 8 + 1 = 13 and the message 25 bytes.
  message.resize(kHeaderSize + payloadLength);
  std::uint8_t* at = message.data();
  // Three header fields, then the text's length, which opens the payload; `at` ends 16 bytes in.
  // queryPayloadLength has already shown that the size fits 32 bits.
  for (const std::uint32_t field : {static_cast<std::uint32_t>(MessageKind::mkQuery), payloadLength,
                                    requestId, static_cast<std::uint32_t>(sql.size())}) {
    at = putUint32(at, field);
  }
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!sql.empty()) std::memcpy(at, sql.data(), sql.size());
  at[sql.size()] = 0x00;
}

std::uint64_t readUint64(ByteView bytes, std::int64_t& pos) {
  const std::size_t at = takeBytes(bytes, pos, 8);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = value << 8 | bytes[at + i];
  return value;
}

std::string readString(ByteView bytes, std::int64_t& pos) {
  const ByteView text = readStringView(bytes, pos);
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::uint32_t readCount(ByteView bytes, std::int64_t& pos, std::uint64_t minBytesEach) {
  const std::uint32_t count = readUint32(bytes, pos);
  // readUint32 leaves pos at or before the end, so the difference is never negative.
  const auto left = static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes.size()) - pos);
  // count * minBytesEach cannot overflow: both factors are below 2^32.
  if (static_cast<std::uint64_t>(count) * minBytesEach > left) {
    // pos is already past the count, so pos - 4 is where it began. Three elements of 4 bytes need
    // 12, so 11 bytes left raises and 12 passes.
    raiseMalformed("a count of " + std::to_string(count) + " at offset " + std::to_string(pos - 4) +
                   " needs more than the " + std::to_string(left) + " bytes left");
  }
  return count;
}

}  // namespace vusk
