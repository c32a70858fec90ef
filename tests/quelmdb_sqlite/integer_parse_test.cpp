/*
 * Checks parseInteger against a table of texts, each giving either an int64 value or a ValueError
 * with an exact message. The rows pin down signs, underscores, both ends of the int64 range, and
 * which of the two errors is raised when a text has both faults.
 */
#include "quelmdb_sqlite/integer_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/errors.h"

namespace vusk {
namespace {

struct IntegerCase {
  std::string text;
  std::optional<std::int64_t> value;  // nullopt: ValueError expected
  std::string message;                // when value is nullopt
};

// The range message does not quote the text, unlike the invalid one, so one constant serves all
// those rows.
const std::string kRange = "Parsed integer outside of valid range";

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, ReadsOrRaisesExactly) {
  const IntegerCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(parseInteger(c.text), *c.value);
    return;
  }
  try {
    parseInteger(c.text);
    FAIL() << "no error for \"" << c.text << "\"";
  } catch (const ValueError& e) {
    EXPECT_EQ(e.message(), c.message);
  }
}

// Underscores are skipped once a digit has been read, so 1__0_ is 10, but _9 and +_9 are refused.
// The magnitude of INT64_MIN is one more than INT64_MAX, so the range check has to take the sign
// into account. The first fault from the left wins: in 99999999999999999999x the overflow comes
// before the x, in 12x99999999999999999999 the x comes first. The text with a NUL is given by
// length, and 17 bytes of prefix plus its 2 make 19.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseIntegerTest,
    ::testing::Values(IntegerCase{"0", 0, ""}, IntegerCase{"9472", 9472, ""},
                      IntegerCase{"+9_472", 9472, ""}, IntegerCase{"9_", 9, ""},
                      IntegerCase{"1__0_", 10, ""}, IntegerCase{"-5", -5, ""},
                      IntegerCase{"-0", 0, ""}, IntegerCase{"007", 7, ""},
                      IntegerCase{"9223372036854775807", INT64_MAX, ""},
                      IntegerCase{"-9223372036854775808", INT64_MIN, ""},
                      IntegerCase{"-9_223_372_036_854_775_808", INT64_MIN, ""},
                      // Everything else must be rejected with the whole text in the message.
                      IntegerCase{"", std::nullopt, "invalid integer: "},
                      IntegerCase{"+", std::nullopt, "invalid integer: +"},
                      IntegerCase{"-", std::nullopt, "invalid integer: -"},
                      IntegerCase{"_9", std::nullopt, "invalid integer: _9"},
                      IntegerCase{"+_9", std::nullopt, "invalid integer: +_9"},
                      IntegerCase{" 9472", std::nullopt, "invalid integer:  9472"},
                      IntegerCase{"9472 ", std::nullopt, "invalid integer: 9472 "},
                      IntegerCase{"+-1", std::nullopt, "invalid integer: +-1"},
                      IntegerCase{"1.5", std::nullopt, "invalid integer: 1.5"},
                      IntegerCase{"12abc", std::nullopt, "invalid integer: 12abc"},
                      IntegerCase{"0x10", std::nullopt, "invalid integer: 0x10"},
                      IntegerCase{std::string("1\0", 2), std::nullopt,
                                  std::string("invalid integer: 1\0", 19)},
                      // The range error wins, also when other bytes follow the digits.
                      IntegerCase{"9223372036854775808", std::nullopt, kRange},
                      IntegerCase{"-9223372036854775809", std::nullopt, kRange},
                      IntegerCase{"9_223_372_036_854_775_808", std::nullopt, kRange},
                      IntegerCase{"99999999999999999999", std::nullopt, kRange},
                      IntegerCase{"99999999999999999999x", std::nullopt, kRange},
                      IntegerCase{"12x99999999999999999999", std::nullopt,
                                  "invalid integer: 12x99999999999999999999"}));

}  // namespace
}  // namespace vusk
