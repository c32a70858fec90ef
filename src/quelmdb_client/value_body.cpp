#include "quelmdb_client/value_body.h"

#include <bit>
#include <charconv>

#include "common/errors.h"

namespace vusk {

std::uint8_t readValueKind(ByteView bytes, std::int64_t& pos) {
  const std::int64_t at = pos;
  const std::uint8_t kind = readByte(bytes, pos);
  if (kind > kLastFieldKind) {
    raiseMalformed("value kind " + std::to_string(kind) + " at offset " + std::to_string(at) +
                   " is not 0 to 13");
  }
  return kind;
}

ByteView readScalarBody(std::uint8_t kind, ByteView bytes, std::int64_t& pos) {
  switch (static_cast<FieldKind>(kind)) {
    case FieldKind::fkNull:
      return {};
    case FieldKind::fkBool:
    case FieldKind::fkInt8:
      return readRaw(bytes, pos, 1);
    case FieldKind::fkInt16:
      return readRaw(bytes, pos, 2);
    case FieldKind::fkInt32:
    case FieldKind::fkFloat32:
      return readRaw(bytes, pos, 4);
    case FieldKind::fkInt64:
    case FieldKind::fkFloat64:
      return readRaw(bytes, pos, 8);
    case FieldKind::fkString:
    case FieldKind::fkJson:
    case FieldKind::fkBytes:
      // A byte string has the layout of a string field: count, then bytes.
      return readStringView(bytes, pos);
    case FieldKind::fkVector: {
      constexpr std::uint64_t kElementSize = 4;
      const std::uint32_t count = readCount(bytes, pos, kElementSize);
      return readRaw(bytes, pos, kElementSize * count);
    }
    case FieldKind::fkArray:
    case FieldKind::fkObject:
      break;
  }
  throw AssertionDefect("readScalarBody of kind " + std::to_string(kind));
}

std::int64_t bodySigned(ByteView body) noexcept {
  std::uint64_t bits = 0;
  for (std::uint8_t b : body) bits = bits << 8 | b;
  // Sign-extend from the body's width.
  const unsigned unused = 64 - 8 * static_cast<unsigned>(body.size());
  if (unused == 0) return static_cast<std::int64_t>(bits);
  return static_cast<std::int64_t>(bits << unused) >> unused;
}

float bodyFloat32(ByteView body) noexcept {
  std::uint32_t bits = 0;
  for (std::size_t i = 4; i-- > 0;) bits = bits << 8 | body[i];
  return std::bit_cast<float>(bits);
}

double bodyFloat64(ByteView body) noexcept {
  std::uint64_t bits = 0;
  for (std::size_t i = 8; i-- > 0;) bits = bits << 8 | body[i];
  return std::bit_cast<double>(bits);
}

std::string scalarText(std::uint8_t kind, ByteView body) {
  switch (static_cast<FieldKind>(kind)) {
    case FieldKind::fkNull:
      return std::string();
    case FieldKind::fkBool:
      return body[0] != 0 ? "true" : "false";
    case FieldKind::fkInt8:
    case FieldKind::fkInt16:
    case FieldKind::fkInt32:
    case FieldKind::fkInt64:
      return integerText(bodySigned(body));
    case FieldKind::fkFloat32:
      return float32Text(bodyFloat32(body));
    case FieldKind::fkFloat64:
      return float64Text(bodyFloat64(body));
    case FieldKind::fkString:
    case FieldKind::fkJson:
      return std::string(reinterpret_cast<const char*>(body.data()), body.size());
    case FieldKind::fkBytes:
      return countText("bytes", body.size());
    case FieldKind::fkVector:
      return countText("vector", body.size() / 4);
    case FieldKind::fkArray:
    case FieldKind::fkObject:
      break;
  }
  throw AssertionDefect("scalarText of kind " + std::to_string(kind));
}

std::string integerText(std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

std::string countText(std::string_view label, std::uint64_t count) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  std::string text;
  text.reserve(label.size() + 3 + static_cast<std::size_t>(end - digits));
  text.push_back('<');
  text.append(label);
  text.push_back(':');
  text.append(digits, end);
  text.push_back('>');
  return text;
}

}  // namespace vusk
