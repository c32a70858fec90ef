// Floating-point texts: the shortest round-trip digits from std::to_chars,
// laid out in fixed or exponent notation by the decimal point position.
#include "quelmdb_client/float_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "common/errors.h"
#include "quelmdb_client/value_body.h"

namespace vusk {

namespace {

// The fixed-notation window of decimal point positions p, where the
// magnitude is 0.d1...dn x 10^p.
struct FixedWindow {
  int lowest;
  int highest;
};

constexpr FixedWindow kDoubleWindow{-6, 17};
constexpr FixedWindow kSingleWindow{-4, 9};

// Lays out digits (no leading or trailing zeros) with point position p.
void appendLaidOut(std::string& text, std::string_view digits, int p, FixedWindow window) {
  const int n = static_cast<int>(digits.size());
  if (p >= window.lowest && p <= window.highest) {
    if (p <= 0) {
      text.append("0.");
      text.append(static_cast<std::size_t>(-p), '0');
      text.append(digits);
    } else if (p < n) {
      text.append(digits.substr(0, static_cast<std::size_t>(p)));
      text.push_back('.');
      text.append(digits.substr(static_cast<std::size_t>(p)));
    } else {
      text.append(digits);
      text.append(static_cast<std::size_t>(p - n), '0');
      text.append(".0");
    }
    return;
  }
  text.push_back(digits[0]);
  if (n > 1) {
    text.push_back('.');
    text.append(digits.substr(1));
  }
  const int exponent = p - 1;
  text.push_back('e');
  text.push_back(exponent >= 0 ? '+' : '-');
  text.append(std::to_string(exponent >= 0 ? exponent : -exponent));
}

template <typename Float>
void appendFloatText(std::string& text, Float value, FixedWindow window) {
  if (std::isnan(value)) {
    text.append("nan");
    return;
  }
  if (std::signbit(value)) text.push_back('-');
  const Float magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    text.append("inf");
    return;
  }
  if (magnitude == 0) {
    text.append("0.0");
    return;
  }

  // Scientific form without a precision gives the shortest digits that
  // read back at Float's own precision: "d[.ddd]e<sign><exponent>".
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  check(error == std::errc(), "to_chars of a float fits its buffer");
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  check(e != std::string_view::npos, "scientific text has an exponent");

  // The digits without the point; never more than the text before 'e'.
  char digitBuffer[sizeof buffer];
  std::size_t digitCount = 0;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digitBuffer[digitCount++] = c;
  }
  while (digitCount > 1 && digitBuffer[digitCount - 1] == '0') --digitCount;
  const std::string_view digits(digitBuffer, digitCount);

  int exponent = 0;
  const std::string_view exponentText = scientific.substr(e + 1);
  const std::size_t skip = exponentText.front() == '+' ? 1 : 0;
  std::from_chars(exponentText.data() + skip, exponentText.data() + exponentText.size(), exponent);
  appendLaidOut(text, digits, exponent + 1, window);
}

}  // namespace

void appendFloat64Text(std::string& text, double value) {
  appendFloatText(text, value, kDoubleWindow);
}

void appendFloat32Text(std::string& text, float value) {
  appendFloatText(text, value, kSingleWindow);
}

std::string float64Text(double value) {
  std::string text;
  appendFloat64Text(text, value);
  return text;
}

std::string float32Text(float value) {
  std::string text;
  appendFloat32Text(text, value);
  return text;
}

}  // namespace vusk
