// The byte level of the wire protocol: message framing, the two requests
// the client builds, field readers over received bytes, typed values and
// their texts. Pure computation: no I/O and no state between calls.
//
// Integers on the wire are big-endian; floating-point bit patterns are
// little-endian. Readers take the received bytes and a read position that
// each read advances. A read that would leave the bytes, a value kind of
// 14 or more, or nesting deeper than kMaxNesting is a malformed reply: an
// IOError whose message starts with "Malformed reply: ". Nothing outside
// the given bytes is ever read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_client/wire_value.h"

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
inline constexpr std::size_t kHeaderSize = 12;
// Arrays and objects nested deeper than this are refused.
inline constexpr int kMaxNesting = 1000;

// The prefix of every malformed-reply message.
inline constexpr std::string_view kMalformedReply = "Malformed reply: ";
[[noreturn]] void raiseMalformed(std::string_view what);

// --- writing -----------------------------------------------------------

void writeUint32(Bytes& buffer, std::uint32_t value);
// Length, then bytes. A text of 2^32 bytes or more raises ValueError.
void writeString(Bytes& buffer, std::string_view text);
// Header (kind, payload length, request id), then the payload.
// A payload of 2^32 bytes or more raises ValueError.
Bytes buildMessage(MessageKind kind, std::uint32_t requestId, ByteView payload);
// The query payload is the SQL text as a string field, then one 0x00.
Bytes makeQueryMessage(std::uint32_t requestId, std::string_view sql);

// --- reading -----------------------------------------------------------

std::uint32_t readUint32(ByteView bytes, std::int64_t& pos);
std::uint64_t readUint64(ByteView bytes, std::int64_t& pos);
std::string readString(ByteView bytes, std::int64_t& pos);
// One byte at pos.
std::uint8_t readByte(ByteView bytes, std::int64_t& pos);

// Decodes one value (kind byte and body) without recursion.
WireValue deserializeValue(ByteView bytes, std::int64_t& pos);

// The value's text as rows hold it.
std::string wireValueToString(const WireValue& value);
// The same, moving texts out instead of copying them.
std::string wireValueToString(WireValue&& value);

// Floating-point texts: shortest round-trip digits, then fixed notation
// for -6 <= p <= 17 (double) or -4 <= p <= 9 (single), else exponent form.
std::string float64Text(double value);
std::string float32Text(float value);

}  // namespace vusk
