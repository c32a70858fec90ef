#include "quelmdb_sqlite/integer_parse.h"

#include <limits>
#include <string>

#include "common/errors.h"

namespace vusk {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int64_t parseInteger(std::string_view text) {
  std::size_t pos = 0;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;

  // Accumulate towards the sign's own limit, so that -2^63 reads
  // although 2^63 does not.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
               : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  bool sawDigit = false;
  while (pos < text.size() && isDigit(text[pos])) {
    const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    // The range error is raised here, before anything after the digits
    // is looked at.
    if (magnitude > (limit - digit) / 10) throw ValueError("Parsed integer outside of valid range");
    magnitude = magnitude * 10 + digit;
    sawDigit = true;
    ++pos;
    while (pos < text.size() && text[pos] == '_') ++pos;
  }
  if (!sawDigit || pos != text.size()) throw ValueError("invalid integer: " + std::string(text));

  if (!negative) return static_cast<std::int64_t>(magnitude);
  // 0 - magnitude in unsigned arithmetic, then reinterpreted: exact for
  // every magnitude up to 2^63.
  return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
}

}  // namespace vusk
