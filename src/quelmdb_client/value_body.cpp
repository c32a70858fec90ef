/*
 * Holds the out-of-line helpers of the value decoders: two that raise on a bad kind code, and the
 * integer and count texts, whose digits writeInteger puts in a stack buffer first.
 */
#include "quelmdb_client/value_body.h"

#include "common/errors.h"

namespace vusk {

void raiseValueKind(std::uint8_t kind, std::int64_t at) {
  raiseMalformed("value kind " + std::to_string(kind) + " at offset " + std::to_string(at) +
                 " is not 0 to 13");
}

void raiseNotScalar(std::string_view operation, std::uint8_t kind) {
  throw AssertionDefect(std::string(operation) + " of kind " + std::to_string(kind));
}

std::string integerText(std::int64_t value) {
  char digits[kMaxIntegerText];
  return std::string(digits, writeInteger(digits, value));
}

void appendCountText(std::string& text, std::string_view label, std::uint64_t count) {
  char digits[kMaxIntegerText];
  const std::size_t length = writeInteger(digits, count);
  // The 3 covers '<', ':' and '>'; label "array" with count 12 adds 5 + 3 + 2 = 10 characters, so
  // the appends below never reallocate.
  text.reserve(text.size() + label.size() + 3 + length);
  text.push_back('<');
  text.append(label);
  text.push_back(':');
  text.append(digits, length);
  text.push_back('>');
}

std::string countText(std::string_view label, std::uint64_t count) {
  std::string text;
  appendCountText(text, label, count);
  return text;
}

}  // namespace vusk
