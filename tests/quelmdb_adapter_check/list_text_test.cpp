/*
 * Checks how texts and lists are written for display. One parameterised test feeds single bytes
 * and short texts to quotedText; a plain test covers listText for one row and for a list of rows.
 */
#include "quelmdb_adapter_check/list_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vusk {
namespace {

struct ByteCase {
  // A std::string, so that a case can hold a zero byte when it is built with an explicit length.
  std::string text;
  std::string written;  // between the double quotes
};

class QuotedTextTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(QuotedTextTest, WritesEachByteByTheTable) {
  EXPECT_EQ(quotedText(GetParam().text), "\"" + GetParam().written + "\"");
}

// Bytes 7 to 13, 27, both quotes and the backslash have short escapes. The other control bytes
// sampled, and 127, take two upper-case hex digits; 0x1a and 0x1c check the neighbours of \e.
INSTANTIATE_TEST_SUITE_P(
    Escapes, QuotedTextTest,
    ::testing::Values(ByteCase{"\a", R"(\a)"}, ByteCase{"\b", R"(\b)"}, ByteCase{"\t", R"(\t)"},
                      ByteCase{"\n", R"(\n)"}, ByteCase{"\v", R"(\v)"}, ByteCase{"\f", R"(\f)"},
                      ByteCase{"\r", R"(\r)"}, ByteCase{"\x1b", R"(\e)"}, ByteCase{"\\", R"(\\)"},
                      ByteCase{"'", R"(\')"}, ByteCase{"\"", R"(\")"},
                      ByteCase{std::string(1, '\0'), R"(\x00)"}, ByteCase{"\x01", R"(\x01)"},
                      ByteCase{"\x06", R"(\x06)"}, ByteCase{"\x0e", R"(\x0E)"},
                      ByteCase{"\x1a", R"(\x1A)"}, ByteCase{"\x1c", R"(\x1C)"},
                      ByteCase{"\x1f", R"(\x1F)"}, ByteCase{"\x7f", R"(\x7F)"},
                      // Printable ASCII and the high bytes pass unchanged (UTF-8 stays whole).
                      ByteCase{" ~?@az09", " ~?@az09"}, ByteCase{"\x80\xff", "\x80\xff"},
                      ByteCase{"gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"}, ByteCase{"", ""},
                      ByteCase{std::string("a\0b", 3), R"(a\x00b)"}));

TEST(ListTextTest, JoinsItemsAndNestsRows) {
  EXPECT_EQ(listText(Row{}), "@[]");
  EXPECT_EQ(listText(std::vector<Row>{}), "@[]");
  EXPECT_EQ(listText(Row{"", ""}), R"(@["", ""])");
  EXPECT_EQ(listText(Row{"1", "hello"}), R"(@["1", "hello"])");
  EXPECT_EQ(listText(std::vector<Row>{{"1", "hello"}, {"2", "world"}}),
            R"(@[@["1", "hello"], @["2", "world"]])");
  // An empty row keeps its place in the outer list, and items inside nested rows are escaped too.
  EXPECT_EQ(listText(std::vector<Row>{{}, {"a\tb"}}), R"(@[@[], @["a\tb"]])");
}

}  // namespace
}  // namespace vusk
