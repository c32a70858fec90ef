// The bodies of scalar values (every kind but arrays and objects): where
// each one lies in the received bytes, and what its bytes mean. Shared by
// the value decoder and the row-text decoder so both keep the same limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quelmdb_client/wire_encoding.h"

namespace vusk {

// Returns true for fkArray and fkObject, the kinds that hold values.
constexpr bool isContainerKind(std::uint8_t kind) noexcept {
  return kind == static_cast<std::uint8_t>(FieldKind::fkArray) ||
         kind == static_cast<std::uint8_t>(FieldKind::fkObject);
}

// Returns true for fkString and fkJson, whose text is their body.
constexpr bool isTextKind(std::uint8_t kind) noexcept {
  return kind == static_cast<std::uint8_t>(FieldKind::fkString) ||
         kind == static_cast<std::uint8_t>(FieldKind::fkJson);
}

// Returns the kind byte at pos; a code above 13 is a malformed reply.
std::uint8_t readValueKind(ByteView bytes, std::int64_t& pos);

// Returns the body of a scalar value of `kind` at pos and advances past
// it: the fixed-width bytes of booleans, integers and floats; the bytes of
// a string, JSON text or byte string; the 4n element bytes of a vector.
// REQUIRES: kind <= 13 and !isContainerKind(kind).
ByteView readScalarBody(std::uint8_t kind, ByteView bytes, std::int64_t& pos);

// Returns the big-endian two's-complement number in body (1 to 8 bytes).
std::int64_t bodySigned(ByteView body) noexcept;
// Returns the float whose bit pattern body holds, least significant byte
// first. REQUIRES: body.size() >= 4.
float bodyFloat32(ByteView body) noexcept;
// The same for a double. REQUIRES: body.size() >= 8.
double bodyFloat64(ByteView body) noexcept;

// Returns the text of a scalar value of `kind` whose body readScalarBody
// returned. REQUIRES: kind <= 13 and !isContainerKind(kind).
std::string scalarText(std::uint8_t kind, ByteView body);

// Returns value in decimal.
std::string integerText(std::int64_t value);
// Returns "<label:count>", the text of arrays, objects, byte strings and vectors.
std::string countText(std::string_view label, std::uint64_t count);

}  // namespace vusk
