// The server side of the wire's field and value encoding: what the
// client's readers decode. Integers are big-endian; a floating-point
// value is its IEEE 754 bit pattern, least significant byte first.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "quelmdb_client/wire_kinds.h"

namespace vusk {

// Appends `value` as 4 bytes, big-endian.
void appendU32(Bytes& out, std::uint32_t value);

// Appends a string field: the byte length as a u32, then the bytes.
// REQUIRES: text.size() < 2^32.
void appendStringField(Bytes& out, std::string_view text);

// Each appends one typed value: its kind byte, then its body.
void appendNullValue(Bytes& out);
void appendInt64Value(Bytes& out, std::int64_t value);
void appendFloat64Value(Bytes& out, double value);
// REQUIRES: text.size() < 2^32.
void appendStringValue(Bytes& out, std::string_view text);
// REQUIRES: bytes.size() < 2^32.
void appendBytesValue(Bytes& out, std::span<const std::uint8_t> bytes);

}  // namespace vusk
