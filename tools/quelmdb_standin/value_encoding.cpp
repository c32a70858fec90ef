/*
 * Appends values in wire form to the end of a caller's buffer, keeping what it already holds. The
 * typed functions write a kind byte and then a body, built from the same length and integer
 * helpers that untyped fields use.
 */
#include "value_encoding.h"

#include <bit>

#include "common/errors.h"

namespace vusk {

namespace {

void appendKind(Bytes& out, FieldKind kind) { out.push_back(static_cast<std::uint8_t>(kind)); }

std::uint32_t checkedLength(std::size_t size) {
  check(size <= UINT32_MAX, "size <= UINT32_MAX");
  return static_cast<std::uint32_t>(size);
}

}  // namespace

void appendU32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendStringField(Bytes& out, std::string_view text) {
  // "abc" becomes 00 00 00 03 61 62 63, and an empty text is just four zero bytes.
  appendU32(out, checkedLength(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

void appendNullValue(Bytes& out) { appendKind(out, FieldKind::fkNull); }

void appendInt64Value(Bytes& out, std::int64_t value) {
  appendKind(out, FieldKind::fkInt64);
  // Shifted as unsigned two's complement bits: -1 gives eight FF bytes.
  const auto bits = static_cast<std::uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void appendFloat64Value(Bytes& out, double value) {
  appendKind(out, FieldKind::fkFloat64);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // The shift counts up here, unlike for integers: 1.0, with bits 0x3FF0000000000000, is written
  // as six 00 bytes, then F0 3F.
  for (int shift = 0; shift <= 56; shift += 8)
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void appendStringValue(Bytes& out, std::string_view text) {
  appendKind(out, FieldKind::fkString);
  appendStringField(out, text);
}

void appendBytesValue(Bytes& out, std::span<const std::uint8_t> bytes) {
  appendKind(out, FieldKind::fkBytes);
  appendU32(out, checkedLength(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace vusk
