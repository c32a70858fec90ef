// The server's reply bytes, checked against the protocol's own examples.
#include "reply_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "value_encoding.h"

namespace vusk {
namespace {

// The first header's length 0x27 is 39: 4 for the column count, 6 for "id" with its length, 8 for
// "name", 2 kind bytes, 4 for the row count, 9 for the integer and 6 for the string.
TEST(ReplyEncoding, ResultSetIsFollowedByACompletionWithTheRowCount) {
  ResultRows rows;
  rows.columnNames = {"id", "name"};
  rows.columnKinds = {FieldKind::fkInt64, FieldKind::fkString};
  rows.rowCount = 1;
  // Rows are kept already encoded, so values go in column by column and rowCount has to be set to
  // match them by hand.
  appendInt64Value(rows.encodedRows, 1);
  appendStringValue(rows.encodedRows, "a");
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x82, 0x00, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00, 0x01,  // header
      0x00, 0x00, 0x00, 0x02,                                                  // two columns
      0x00, 0x00, 0x00, 0x02, 'i',  'd',                                       //
      0x00, 0x00, 0x00, 0x04, 'n',  'a',  'm',  'e',                           //
      0x05, 0x08,                                                              // their kinds
      0x00, 0x00, 0x00, 0x01,                                                  // one row
      0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,                    // fkInt64 1
      0x08, 0x00, 0x00, 0x00, 0x01, 'a',                                       // fkString a
      0x00, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01,  // completion
      0x00, 0x00, 0x00, 0x01,
  };
  // One call yields both messages, and both carry request id 1.
  EXPECT_EQ(encodeAnswer(rows, 1), expected);
}

TEST(ReplyEncoding, CompletionAndErrorCarryTheRequestId) {
  // The largest id shows that all four of its bytes reach the header.
  EXPECT_EQ(encodeAnswer(ChangeCount{7}, 0xFFFFFFFF),
            (Bytes{0, 0, 0, 0x83, 0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 7}));
  // The payload length 0x0b is 4 bytes of code, 4 of text length and 3 of text; 0x2a is the code
  // 42.
  EXPECT_EQ(
      encodeAnswer(SqlFailure{42, "abc"}, 1),
      (Bytes{0, 0, 0, 0x84, 0, 0, 0, 0x0b, 0, 0, 0, 1, 0, 0, 0, 0x2a, 0, 0, 0, 3, 'a', 'b', 'c'}));
}

// The double 1.0 has the bits 0x3FF0000000000000, so little-endian order puts F0 3F last, while -2
// as a big-endian integer ends in FE.
TEST(ValueEncoding, IntegersAreBigEndianAndFloatsLittleEndian) {
  struct Case {
    const char* what;
    Bytes encoded;
    Bytes expected;
  };
  // Gives each value an empty buffer of its own, so nothing from an earlier case precedes it.
  auto encode = [](auto append) {
    Bytes out;
    append(out);
    return out;
  };
  const Case cases[] = {
      {"int64 -2",
       encode([](Bytes& b) { appendInt64Value(b, -2); }),
       {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"int64 min",
       encode([](Bytes& b) { appendInt64Value(b, INT64_MIN); }),
       {5, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"float64 1.0",
       encode([](Bytes& b) { appendFloat64Value(b, 1.0); }),
       {7, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"float64 -0.0",
       encode([](Bytes& b) { appendFloat64Value(b, -0.0); }),
       {7, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"empty string", encode([](Bytes& b) { appendStringValue(b, ""); }), {8, 0, 0, 0, 0}},
      {"bytes",
       encode([](Bytes& b) {
         // A zero byte inside the value must survive, because the length and not a terminator
         // marks its end.
         appendBytesValue(b, Bytes{0, 0xFF});
       }),
       {9, 0, 0, 0, 2, 0, 0xFF}},
      {"null", encode([](Bytes& b) { appendNullValue(b); }), {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.encoded, c.expected) << c.what;
}

}  // namespace
}  // namespace vusk
