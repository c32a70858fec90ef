// Floating-point texts: shortest round-trip digits, then fixed notation
// for -6 <= p <= 17 (double) or -4 <= p <= 9 (single), else exponent form,
// where the magnitude is 0.d1...dn x 10^p. The special values give "nan",
// "inf", "-inf", "0.0" and "-0.0".
#pragma once

#include <string>

namespace vusk {

// Returns the text of value.
std::string float64Text(double value);
// The same at single precision; the value is never widened to double.
std::string float32Text(float value);

// Append what float64Text and float32Text return to `text`.
void appendFloat64Text(std::string& text, double value);
void appendFloat32Text(std::string& text, float value);

}  // namespace vusk
