// Reply headers, result sets and what each kind of reply does.
#include "quelmdb_client/response_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/wire_bytes.h"

namespace vusk {
namespace {

using test::cat;
using test::hex;
using test::str;
using test::u32;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// Returns the message of the IOError that body raises, or "" when none.
template <typename Body>
std::string ioErrorOf(Body&& body) {
  try {
    body();
  } catch (const IOError& e) {
    // Only an IOError is turned into text. An exception of another type leaves this function and
    // fails the running test.
    return e.message();
  }
  return "";
}

// The result set of the worked example: columns id (kind 5) and name
// (kind 8), one row holding the int64 1 and the string "a".
const Bytes kExamplePayload = hex(
    "00000002 00000002 6964 00000004 6e616d65 0508 00000001 05 0000000000000001 08 00000001 61");

TEST(DecodeHeader, ReadsKindLengthAndRequestId) {
  const MessageHeader header = decodeHeader(hex("00000082 00000027 0000002A"));
  EXPECT_EQ(header.kind, 0x82u);
  EXPECT_EQ(header.payloadLength, 39u);
  EXPECT_EQ(header.requestId, 42u);
}

TEST(DecodeHeader, KindAndLengthLimits) {
  struct Case {
    std::uint32_t kind;
    std::uint32_t length;
    bool accepted;
  };
  // Kinds 1 to 137 pass, whether or not a reply is expected to have them, and a length may equal
  // kMaxPayload but not exceed it. Both limits are checked from the header alone, before there is
  // a payload.
  const Case cases[] = {
      {0, 0, false},
      {1, 0, true},
      {137, 0, true},
      {138, 0, false},
      {0x100, 0, false},
      {0xFFFFFFFF, 0, false},
      {0x81, kMaxPayload, true},
      {0x81, kMaxPayload + 1, false},
      {0x81, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    const Bytes header = cat({u32(c.kind), u32(c.length), u32(0)});
    const std::string error = ioErrorOf([&] { decodeHeader(header); });
    if (c.accepted) {
      EXPECT_EQ(error, "") << c.kind << " " << c.length;
    } else {
      EXPECT_EQ(error.rfind("Malformed reply: ", 0), 0u) << c.kind << " " << c.length;
    }
  }
  // Eleven bytes are one short of a header.
  EXPECT_THROW(decodeHeader(hex("00000081 00000000 000000")), IOError);
}

TEST(DecodeResultSet, WorkedExample) {
  QueryResult result;
  // The payload gives the column count, the names, one kind byte for each column and the row
  // count. Then come the values, each with a kind byte of its own in front: 05 and eight bytes for
  // the 1, 08 and a counted string for the "a".
  decodeResultSet(kExamplePayload, result);
  EXPECT_EQ(result.columns, (Texts{"id", "name"}));
  EXPECT_EQ(result.columnTypes, (Texts{"fkInt64", "fkString"}));
  EXPECT_EQ(result.rows, (Rows{{"1", "a"}}));
  EXPECT_EQ(result.rowCount, 1);
  // A result set leaves this at 0; the count comes from a complete reply.
  EXPECT_EQ(result.affectedRows, 0);
}

TEST(DecodeResultSet, ShapesWithoutRowsOrColumns) {
  struct Case {
    const char* name;
    Bytes payload;
    Texts columns;
    Texts types;
    Rows rows;
  };
  // Values are decoded by their own kind byte, not by the column's. In the third case the column
  // says string, but its values are marked 05 and come out as the integers -1 and 16. Without
  // columns a row takes no bytes, yet each one still appears as an empty row and is counted.
  const Case cases[] = {
      {"two columns, no rows",
       cat({u32(2), str("a"), str("b"), hex("0D 00"), u32(0)}),
       {"a", "b"},
       {"fkJson", "fkNull"},
       {}},
      {"no columns, three rows", cat({u32(0), u32(3)}), {}, {}, {{}, {}, {}}},
      {"column kind only names it",
       cat({u32(1), str("n"), hex("08"), u32(2), hex("05 FFFFFFFFFFFFFFFF 05 0000000000000010")}),
       {"n"},
       {"fkString"},
       {{"-1"}, {"16"}}},
      {"bytes after the last value ignored",
       cat({u32(1), str("x"), hex("01"), u32(1), hex("0100 FFFF")}),
       {"x"},
       {"fkBool"},
       {{"false"}}},
  };
  for (const Case& c : cases) {
    QueryResult result;
    decodeResultSet(c.payload, result);
    EXPECT_EQ(result.columns, c.columns) << c.name;
    EXPECT_EQ(result.columnTypes, c.types) << c.name;
    EXPECT_EQ(result.rows, c.rows) << c.name;
    EXPECT_EQ(result.rowCount, static_cast<std::int64_t>(c.rows.size())) << c.name;
  }
}

TEST(DecodeResultSet, EveryCutOfAPayloadIsMalformed) {
  // The loop stops one short of the full size, as the whole payload is valid. It tries 0 to 38 of
  // the 39 bytes, so cuts fall inside every field as well as between fields.
  for (std::size_t cut = 0; cut < kExamplePayload.size(); ++cut) {
    const Bytes payload(kExamplePayload.begin(),
                        kExamplePayload.begin() + static_cast<std::ptrdiff_t>(cut));
    QueryResult result;
    const std::string error = ioErrorOf([&] { decodeResultSet(payload, result); });
    EXPECT_EQ(error.rfind("Malformed reply: ", 0), 0u) << "cut at " << cut << ": " << error;
  }
}

TEST(DecodeResultSet, BrokenLimitsAreMalformed) {
  // All these failures share one prefix, so the last field holds a piece of the message that shows
  // which limit was hit. Three rows of two values need at least 3 * 2 = 6 bytes, one kind byte for
  // each value, but only 5 are left. Rows without columns take no bytes at all, which is why they
  // need the separate limit kMaxColumnlessRows.
  const struct {
    const char* name;
    Bytes payload;
    const char* says;
  } cases[] = {
      {"column kind 14", cat({u32(1), str("a"), hex("0E"), u32(0)}), "column kind 14"},
      {"column kind 255", cat({u32(1), str("a"), hex("FF"), u32(0)}), "column kind 255"},
      {"value kind 14", cat({u32(1), str("a"), hex("08"), u32(1), hex("0E")}), "value kind 14"},
      {"huge column count", cat({u32(0xFFFFFFFF), str("a")}), "count of 4294967295"},
      {"huge row count", cat({u32(1), str("a"), hex("05"), u32(0xFFFFFFFF), hex("00 00")}),
       "count of 4294967295"},
      {"rows of two values in too few bytes",
       cat({u32(2), str("a"), str("b"), hex("0000"), u32(3), hex("0000 0000 00")}), "count of 3"},
      {"too many rows without columns", cat({u32(0), u32(kMaxColumnlessRows + 1)}),
       "without columns"},
  };
  for (const auto& c : cases) {
    QueryResult result;
    const std::string error = ioErrorOf([&] { decodeResultSet(c.payload, result); });
    EXPECT_EQ(error.rfind("Malformed reply: ", 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

// Returns a result set of one column and `rows` rows, each holding `value`.
Bytes oneColumnRows(std::uint32_t rows, const Bytes& value) {
  // The column kind 00 goes with any value, since each value brings its own kind byte.
  Bytes payload = cat({u32(1), str("n"), hex("00"), u32(rows)});
  for (std::uint32_t r = 0; r < rows; ++r)
    payload.insert(payload.end(), value.begin(), value.end());
  return payload;
}

// Each reply is well formed and decodes under the default bound, but
// takes more memory than the small bound through one part of the result
// alone: the rest stays well below it.
TEST(DecodeResultSet, RefusesAResultTooLargeForItsMemoryBound) {
  // Using the sizes noted in the table, 1000 rows take 1000 * (24 + 48) = 72000 bytes, above the
  // bound of 50000. A hundred rows take 7200 and would fit into 9000; 32 more bytes for each text
  // raise them to 10400. The float's eight bytes are stored lowest first, unlike the integers,
  // which are big-endian.
  const struct {
    const char* name;
    Bytes payload;
    std::uint64_t bound;
  } cases[] = {
      // 1000 rows take 24 bytes each in the list of rows and 48 for their
      // own block; the null texts fit inside their strings.
      {"rows of one-byte values", oneColumnRows(1000, hex("00")), 50000},
      {"one long string", oneColumnRows(1, cat({hex("08"), str(std::string(4000, 's'))})), 2000},
      // Each text of 20 characters has a 32-byte block of its own.
      {"numbers whose texts need a block", oneColumnRows(100, hex("05 8000000000000000")), 9000},
      // 0.30000000000000004: 19 characters, made in place in its row.
      {"floats whose texts need a block", oneColumnRows(100, hex("07 343333333333D33F")), 9000},
      {"many columns without rows", cat({u32(200), Bytes(200 * 4, 0), Bytes(200, 0), u32(0)}),
       10000},
      {"one long column name", cat({u32(1), str(std::string(3000, 'c')), hex("00"), u32(0)}), 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueryResult unbounded;
    // Decoding first under the default bound shows that the payload is well formed, so the error
    // below can come only from the small bound.
    EXPECT_NO_THROW(decodeResultSet(c.payload, unbounded));
    QueryResult result;
    EXPECT_EQ(ioErrorOf([&] { decodeResultSet(c.payload, result, c.bound); }),
              "Reply too large: its decoded result set would take more than " +
                  std::to_string(c.bound) + " bytes of memory");
  }
  // A small bound does not refuse everything: a result that fits is decoded as usual.
  QueryResult small;
  decodeResultSet(kExamplePayload, small, 1000);
  EXPECT_EQ(small.rows, (Rows{{"1", "a"}}));
}

TEST(ApplyReply, ServerErrorTexts) {
  // The code is unsigned, so 0xFFFFFFFF reads 4294967295 and not -1. Bytes after the message are
  // ignored. The message may contain a zero byte, so the last expected text gives its length: 9
  // characters of "Error 7: " and 3 of message make 12.
  const struct {
    Bytes payload;
    std::string message;
  } cases[] = {
      {cat({u32(42), str("abc")}), "Error 42: abc"},
      {cat({u32(0), str("")}), "Error 0: "},
      {cat({u32(0xFFFFFFFF), str("x")}), "Error 4294967295: x"},
      {cat({u32(7), str(std::string("a\0\xFF", 3)), hex("DEADBEEF")}),
       std::string("Error 7: a\0\xFF", 12)},
  };
  for (const auto& c : cases) {
    QueryResult result;
    EXPECT_EQ(ioErrorOf([&] { applyReply(test::kError, c.payload, result); }), c.message);
  }
}

TEST(ApplyReply, ErrorMessagePastThePayloadIsMalformed) {
  QueryResult result;
  const std::string error = ioErrorOf([&] {
    // The message claims five bytes and only two follow. With its eight bytes of code and length
    // present, the reply is read as an error and its bad length is reported.
    applyReply(test::kError, cat({u32(1), u32(5), hex("6162")}), result);
  });
  EXPECT_TRUE(error.rfind("Malformed reply: ", 0) == 0) << error;
}

TEST(ApplyReply, RepliesThatLeaveAFreshResult) {
  const struct {
    const char* name;
    std::uint32_t kind;
    Bytes payload;
  } cases[] = {
      {"ok, empty", test::kOk, {}},
      {"ok with bytes", test::kOk, hex("0102030405")},
      {"query kind", 2, hex("00000001")},
      {"close kind", 7, {}},
      {"kind 0x85", 0x85, hex("FFFFFFFFFFFFFFFFFF")},
      {"error of 0 bytes", test::kError, {}},
      {"error of 7 bytes", test::kError, hex("00000001 000000")},
  };
  for (const auto& c : cases) {
    QueryResult result;
    EXPECT_FALSE(applyReply(c.kind, c.payload, result)) << c.name;
    EXPECT_TRUE(result.columns.empty() && result.columnTypes.empty() && result.rows.empty())
        << c.name;
    EXPECT_EQ(result.rowCount, 0) << c.name;
    EXPECT_EQ(result.affectedRows, 0) << c.name;
  }
}

TEST(ApplyReply, CompleteSetsAffectedRowsAndNeedsItsCount) {
  QueryResult result;
  EXPECT_FALSE(applyReply(test::kComplete, hex("00000007 AABBCC"), result));
  EXPECT_EQ(result.affectedRows, 7);
  EXPECT_EQ(result.rowCount, 0);
  // The same result is used again to show that the count is replaced, not added to the earlier 7.
  // The field must be wider than 32 bits to hold 4294967295 as a positive number.
  EXPECT_FALSE(applyReply(test::kComplete, hex("FFFFFFFF"), result));
  EXPECT_EQ(result.affectedRows, 4294967295);
  // Three bytes cannot hold the count, and unlike a short error reply this is refused.
  EXPECT_THROW(applyReply(test::kComplete, hex("000007"), result), IOError);
}

TEST(ApplyReply, ResultSetAsksForTheClosingMessage) {
  QueryResult result;
  // True tells the caller that a closing message is still to be read. The other kinds of reply
  // tried in these tests return false or raise an error.
  EXPECT_TRUE(applyReply(test::kResultSet, kExamplePayload, result));
  EXPECT_EQ(result.rows, (Rows{{"1", "a"}}));
}

}  // namespace
}  // namespace vusk
