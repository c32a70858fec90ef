// Texts of floating-point values at double and single precision.
#include "quelmdb_client/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vusk {
namespace {

TEST(Float64Text, Examples) {
  struct Case {
    double value;
    const char* text;
  };
  // The text uses the fewest digits that read back as the same double. Values from 1e-7 up to but
  // not including 1e17 are written out in full, with ".0" after whole numbers; the others get an
  // exponent. The double just below 1e17 is 99999999999999984, but 16 digits already identify it,
  // so a zero fills the last place: 99999999999999980.0.
  const Case cases[] = {
      {1.0, "1.0"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {1234.5, "1234.5"},
      {1e16, "10000000000000000.0"},
      {1e17, "1e+17"},
      {1.2345678901234568e17, "1.2345678901234568e+17"},
      {1e-7, "0.0000001"},
      {1.5e-7, "0.00000015"},
      {1e-8, "1e-8"},
      {-2.5e-9, "-2.5e-9"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      // Around the edges of the fixed window and the layout cases.
      {0.5, "0.5"},
      {12345678901234567.0, "12345678901234568.0"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {1.25e-7, "0.000000125"},
      {1.25e-8, "1.25e-8"},
      {1e100, "1e+100"},
      {std::bit_cast<double>(std::uint64_t{0x000000000000F03F}), "3.03865e-319"},
      // Just inside and just outside both ends of the fixed window.
      {9.999999e16, "99999990000000000.0"},
      {std::nextafter(1e17, 0.0), "99999999999999980.0"},
      {std::nextafter(1e-7, 0.0), "9.999999999999998e-8"},
      {0.0000012345678901234567, "0.0000012345678901234567"},
  };
  for (const Case& c : cases) EXPECT_EQ(float64Text(c.value), c.text) << c.text;
}

TEST(Float32Text, ExamplesAtSinglePrecisionWithoutWidening) {
  struct Case {
    float value;
    const char* text;
  };
  // Digits are chosen at single precision: widened to double first, 0.1f would read
  // 0.10000000149011612. The written-out range is narrower here, from 1e-5 up to but not including
  // 1e9. 123456789.0f is stored as 123456792, and its shortest text is 123456790.0. 16777217 is
  // 2^24 + 1, which a float cannot hold, so it is already 16777216 before the call.
  const Case cases[] = {
      {0.1f, "0.1"},
      {1e8f, "100000000.0"},
      {1e9f, "1e+9"},
      {123456789.0f, "123456790.0"},
      {1e-5f, "0.00001"},
      {1e-6f, "1e-6"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {1.0f, "1.0"},
      {-2.5f, "-2.5"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {3.14159274f, "3.1415927"},
      {std::nextafter(1e9f, 0.0f), "999999940.0"},
      {std::nextafter(1e-5f, 0.0f), "9.999999e-6"},
      {1e-4f, "0.0001"},
      {16777217.0f, "16777216.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(float32Text(c.value), c.text) << c.text;
}

TEST(FloatText, SpecialValuesAtBothPrecisions) {
  // The minus sets the sign bit of the NaN. The text drops that sign, while infinity and zero keep
  // theirs.
  const double negativeNan = -std::bit_cast<double>(std::uint64_t{0x7FF8000000000001});
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {negativeNan, "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(float64Text(c.value), c.text) << c.text;
    // The cast to float keeps NaN, infinity and the sign of zero, so one table serves both
    // precisions.
    EXPECT_EQ(float32Text(static_cast<float>(c.value)), c.text) << c.text;
  }
  EXPECT_EQ(float32Text(std::bit_cast<float>(std::uint32_t{0xFFC00123})), "nan");
}

}  // namespace
}  // namespace vusk
