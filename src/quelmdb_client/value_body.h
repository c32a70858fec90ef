// The bodies of scalar values (every kind but arrays and objects): where
// each one lies in the received bytes, what its bytes mean, and the texts
// made of them. Shared by the value decoder and the row-text decoder so
// both keep the same limits. The readers are inline: decoding a result set
// goes through them for every value.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "quelmdb_client/wire_encoding.h"

namespace vusk {

// Returns true for fkArray and fkObject, the kinds that hold values.
constexpr bool isContainerKind(std::uint8_t kind) noexcept {
  return kind == static_cast<std::uint8_t>(FieldKind::fkArray) ||
         kind == static_cast<std::uint8_t>(FieldKind::fkObject);
}

// Returns true for the four integer kinds.
constexpr bool isIntegerKind(FieldKind kind) noexcept {
  return kind == FieldKind::fkInt8 || kind == FieldKind::fkInt16 || kind == FieldKind::fkInt32 ||
         kind == FieldKind::fkInt64;
}

// Raises the malformed reply of the value kind code `kind` (above 13) read
// at offset `at`.
[[noreturn]] void raiseValueKind(std::uint8_t kind, std::int64_t at);

// Raises the failed internal check of a scalar operation given a container
// kind.
[[noreturn]] void raiseNotScalar(std::string_view operation, std::uint8_t kind);

// Returns the kind byte at pos; a code above 13 is a malformed reply.
inline std::uint8_t readValueKind(ByteView bytes, std::int64_t& pos) {
  const std::int64_t at = pos;
  const std::uint8_t kind = readByte(bytes, pos);
  if (kind > kLastFieldKind) raiseValueKind(kind, at);
  return kind;
}

// A value kind known at compile time, as readScalar hands it on.
template <FieldKind K>
using KindTag = std::integral_constant<FieldKind, K>;

// Reads the body of the scalar value of `kind` at pos, advances past it,
// and returns visit(KindTag<kind>(), body). The body is: nothing for
// nulls; the fixed-width bytes of booleans, integers and floats; the bytes
// of a string, JSON text or byte string; the 4n element bytes of a vector.
// The kind comes as a type so that each use of a body knows its width.
// REQUIRES: kind <= 13, !isContainerKind(kind), and visit returns the
// same type for every kind.
template <typename Visit>
[[gnu::always_inline]] inline decltype(auto) readScalar(std::uint8_t kind, ByteView bytes,
                                                        std::int64_t& pos, Visit&& visit) {
  using enum FieldKind;
  switch (static_cast<FieldKind>(kind)) {
    case fkNull:
      return visit(KindTag<fkNull>(), ByteView());
    case fkBool:
      return visit(KindTag<fkBool>(), readRaw(bytes, pos, 1));
    case fkInt8:
      return visit(KindTag<fkInt8>(), readRaw(bytes, pos, 1));
    case fkInt16:
      return visit(KindTag<fkInt16>(), readRaw(bytes, pos, 2));
    case fkInt32:
      return visit(KindTag<fkInt32>(), readRaw(bytes, pos, 4));
    case fkInt64:
      return visit(KindTag<fkInt64>(), readRaw(bytes, pos, 8));
    case fkFloat32:
      return visit(KindTag<fkFloat32>(), readRaw(bytes, pos, 4));
    case fkFloat64:
      return visit(KindTag<fkFloat64>(), readRaw(bytes, pos, 8));
    case fkString:
      return visit(KindTag<fkString>(), readStringView(bytes, pos));
    case fkJson:
      return visit(KindTag<fkJson>(), readStringView(bytes, pos));
    case fkBytes:
      // A byte string has the layout of a string field: count, then bytes.
      return visit(KindTag<fkBytes>(), readStringView(bytes, pos));
    case fkVector: {
      constexpr std::uint64_t kElementSize = 4;
      const std::uint32_t count = readCount(bytes, pos, kElementSize);
      return visit(KindTag<fkVector>(), readRaw(bytes, pos, kElementSize * count));
    }
    case fkArray:
    case fkObject:
      break;
  }
  raiseNotScalar("readScalar", kind);
}

// Returns the big-endian two's-complement number in body (1 to 8 bytes).
inline std::int64_t bodySigned(ByteView body) noexcept {
  std::uint64_t bits = 0;
  // Unrolled, so that where the width is known the loop becomes plain loads.
#pragma GCC unroll 8
  for (std::uint8_t b : body) bits = bits << 8 | b;
  // Sign-extend from the body's width.
  const unsigned unused = 64 - 8 * static_cast<unsigned>(body.size());
  if (unused == 0) return static_cast<std::int64_t>(bits);
  return static_cast<std::int64_t>(bits << unused) >> unused;
}

// Returns the float whose bit pattern body holds, least significant byte
// first. REQUIRES: body.size() >= 4.
inline float bodyFloat32(ByteView body) noexcept {
  std::uint32_t bits = 0;
  for (std::size_t i = 4; i-- > 0;) bits = bits << 8 | body[i];
  return std::bit_cast<float>(bits);
}

// The same for a double. REQUIRES: body.size() >= 8.
inline double bodyFloat64(ByteView body) noexcept {
  std::uint64_t bits = 0;
  for (std::size_t i = 8; i-- > 0;) bits = bits << 8 | body[i];
  return std::bit_cast<double>(bits);
}

// The longest decimal text of a 64-bit number: a sign and 19 digits, or
// 20 digits unsigned.
inline constexpr std::size_t kMaxIntegerText = 20;

// Writes value in decimal to `out` and returns its length.
// REQUIRES: out has room for kMaxIntegerText characters.
inline std::size_t writeInteger(char* out, std::int64_t value) noexcept {
  return static_cast<std::size_t>(std::to_chars(out, out + kMaxIntegerText, value).ptr - out);
}
inline std::size_t writeInteger(char* out, std::uint64_t value) noexcept {
  return static_cast<std::size_t>(std::to_chars(out, out + kMaxIntegerText, value).ptr - out);
}

// Returns value in decimal.
std::string integerText(std::int64_t value);

// Appends "<label:count>", the text of arrays, objects, byte strings and
// vectors, to `text`, reserving its length first.
void appendCountText(std::string& text, std::string_view label, std::uint64_t count);
// Returns the same text.
std::string countText(std::string_view label, std::uint64_t count);

}  // namespace vusk
