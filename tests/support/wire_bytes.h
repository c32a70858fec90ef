// Byte strings for wire tests: hex text, fields and whole messages.
#pragma once

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quelmdb_client/wire_encoding.h"

namespace vusk::test {

// Returns the bytes written as hex digit pairs; blanks are skipped.
inline Bytes hex(std::string_view text) {
  Bytes bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("hex digit");
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

// Returns the parts one after another.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Returns a u32 field.
inline Bytes u32(std::uint32_t value) {
  Bytes bytes;
  writeUint32(bytes, value);
  return bytes;
}

// Returns a string field.
inline Bytes str(std::string_view text) {
  Bytes bytes;
  writeString(bytes, text);
  return bytes;
}

// Returns a whole message of any kind code, with the given request id.
inline Bytes message(std::uint32_t kind, const Bytes& payload, std::uint32_t requestId = 1) {
  return cat({u32(kind), u32(static_cast<std::uint32_t>(payload.size())), u32(requestId), payload});
}

inline constexpr std::uint32_t kOk = 0x81;
inline constexpr std::uint32_t kResultSet = 0x82;
inline constexpr std::uint32_t kComplete = 0x83;
inline constexpr std::uint32_t kError = 0x84;

// Returns the bytes as a std::string, for texts with any byte inside.
inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace vusk::test
