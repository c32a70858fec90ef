// The conversation of one query, read from whole and fragmented streams.
#include "quelmdb_client/answer_assembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/chunked_stream.h"
#include "support/wire_bytes.h"

namespace vusk {
namespace {

using test::cat;
using test::hex;
using test::message;
using test::readReply;
using test::str;
using test::u32;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// Checks how an AnswerAssembler turns the bytes of a server's reply into one query result or an
// IOError. Two tables pair a byte stream with the result or the error text it must give, and
// expectOutcome runs a stream through readReply into a new assembler and compares what comes out.
// Streams arrive both byte by byte and in one piece, because the outcome must not depend on where
// receives split them. The remaining tests cover the default memory bound, a connection closed at
// each position of one example, and the calling rules of wanted, feed, done and take.
const Bytes kExampleResultSet = hex(
    "00000082 00000027 00000001"
    "00000002 00000002 6964 00000004 6e616d65 0508 00000001 05 0000000000000001 08 00000001 61");
// A header is three big-endian words: kind, payload length, request id. Here 4 payload bytes
// follow it, holding an affected-row count of 1, so the message takes 12 + 4 = 16 bytes.
const Bytes kExampleClosing = hex("00000083 00000004 00000001 00000001");
const Bytes kExampleStream = cat({kExampleResultSet, kExampleClosing});

// The result set with two columns and no rows.
const Bytes kTwoColumnsNoRows =
    message(test::kResultSet, cat({u32(2), str("a"), str("b"), hex("0508"), u32(0)}));
// The result set with no columns and three rows.
const Bytes kNoColumnsThreeRows = message(test::kResultSet, cat({u32(0), u32(3)}));

// The row count has no field here: expectOutcome derives it from the size of `rows`.
struct Expected {
  Texts columns;
  Texts types;
  Rows rows;
  std::int64_t affectedRows = 0;
};

struct ConversationCase {
  const char* name;
  Bytes stream;
  std::optional<Expected> result;  // empty: the read fails with `error`
  // Compared as a whole when it starts with "Error " or "Reply too large: ", or is "Connection
  // closed". Other texts are fragments to be found somewhere in a "Malformed reply: " message.
  std::string error;
  std::size_t consumed = 0;  // when it succeeds; 0 means the whole stream
  std::uint64_t memoryBound = kMaxResultMemory;
};

// Returns a result set message of one column and `rows` null values.
Bytes nullRows(std::uint32_t rows) {
  // A null value is the single byte 0, so the payload is 4 + 5 + 1 + 4 = 14 bytes plus one byte
  // per row.
  return message(test::kResultSet, cat({u32(1), str("n"), hex("00"), u32(rows), Bytes(rows, 0)}));
}

std::vector<ConversationCase> conversationCases() {
  const Expected fresh;
  const Expected example{{"id", "name"}, {"fkInt64", "fkString"}, {{"1", "a"}}, 1};
  const Expected twoColumns{{"a", "b"}, {"fkInt64", "fkString"}, {}, 0};
  // Rows without columns still count: the result holds three empty rows and a row count of 3.
  const Expected threeRows{{}, {}, {{}, {}, {}}, 0};
  const Bytes complete9 = message(test::kComplete, u32(9));
  const Bytes error5 = message(test::kError, cat({u32(5), str("late")}));
  // A result set is followed by one closing message, and only a complete message there sets the
  // affected rows. An ok, an error, a second result set or a cut header in that place leaves the
  // count at 0 and the rows intact, yet its bytes are consumed. Without a result set, the first
  // message is the whole answer.
  std::vector<ConversationCase> cases = {
      {"worked example", kExampleStream, example, "", 0},
      {"ok, empty", message(test::kOk, {}), fresh, "", 0},
      {"ok with payload", message(test::kOk, hex("0102030405060708090A")), fresh, "", 0},
      {"complete 7 with extra bytes", message(test::kComplete, hex("00000007 FFFF")),
       Expected{{}, {}, {}, 7}, "", 0},
      {"error 42", message(test::kError, cat({u32(42), str("abc")})), std::nullopt,
       "Error 42: abc"},
      {"error 0, empty message", message(test::kError, cat({u32(0), str("")})), std::nullopt,
       "Error 0: "},
      {"largest error code", message(test::kError, cat({u32(0xFFFFFFFF), str("m")})), std::nullopt,
       "Error 4294967295: m"},
      {"kind 2", message(2, hex("00000001 00")), fresh, "", 0},
      {"kind 7", message(7, {}), fresh, "", 0},
      {"kind 0x85", message(0x85, hex("0000")), fresh, "", 0},
      {"two columns, no rows, complete 9", cat({kTwoColumnsNoRows, complete9}),
       Expected{{"a", "b"}, {"fkInt64", "fkString"}, {}, 9}, "", 0},
      {"no columns, three rows, then close", kNoColumnsThreeRows, threeRows, "", 0},
      {"result set then error", cat({kTwoColumnsNoRows, error5}), twoColumns, "", 0},
      {"result set then short closing header", cat({kNoColumnsThreeRows, hex("00000083 0000")}),
       threeRows, "", 0},
      {"result set then a result set", cat({kTwoColumnsNoRows, kNoColumnsThreeRows}), twoColumns,
       "", 0},
      {"result set then ok", cat({kTwoColumnsNoRows, message(test::kOk, u32(3))}), twoColumns, "",
       0},
      {"request ids 0 and 99",
       cat({message(test::kResultSet, cat({u32(0), u32(1)}), 0),
            message(test::kComplete, u32(2), 99)}),
       Expected{{}, {}, {{}}, 2}, "", 0},
      {"ok leaves the next message unread",
       cat({message(test::kOk, {}), message(test::kComplete, u32(4))}), fresh, "", 12},
      {"complete leaves the next message unread",
       cat({message(test::kComplete, u32(4)), message(test::kError, cat({u32(1), str("")}))}),
       Expected{{}, {}, {}, 4}, "", 16},
      {"closing message leaves the rest unread", cat({kExampleStream, complete9}), example, "",
       kExampleStream.size()},
      {"int64 values in a string column",
       cat({message(test::kResultSet, cat({u32(1), str("n"), hex("08"), u32(2),
                                           hex("05 8000000000000000 05 0000000000000007")})),
            complete9}),
       Expected{{"n"}, {"fkString"}, {{"-9223372036854775808"}, {"7"}}, 9}, "", 0},
      {"nothing at all", {}, std::nullopt, "Connection closed"},
      {"11 header bytes", hex("00000081 00000000 000000"), std::nullopt, "Connection closed"},
      {"error cut to 6 bytes by the close", hex("00000084 0000000B 00000001 0000002A 0000"), fresh,
       "", 0},
  };
  // An error payload needs 4 bytes of code and 4 of text length. Sizes 0 to 7 cannot hold both,
  // and such a message reads as an empty success, not as a failure.
  for (std::uint32_t size = 0; size < 8; ++size) {
    cases.push_back(
        {"error of fewer than 8 bytes", message(test::kError, Bytes(size, 0xFF)), fresh, "", 0});
  }
  return cases;
}

// The malformed replies, each with what its message must name.
std::vector<ConversationCase> malformedCases() {
  // These streams break the format or a limit, so the assembler must end up out of step. The last
  // case lowers the memory bound to 1000 bytes, which lets 100 null rows exceed it.
  return {
      {"kind 0", message(0, {}), std::nullopt, "message kind 0"},
      {"kind 138", message(138, {}), std::nullopt, "message kind 138"},
      {"payload over the bound", cat({u32(test::kOk), u32(kMaxPayload + 1), u32(1)}), std::nullopt,
       "payload of 1073741825 bytes"},
      {"closing kind 0", cat({kNoColumnsThreeRows, message(0, {})}), std::nullopt,
       "message kind 0"},
      {"closing kind 138", cat({kNoColumnsThreeRows, message(138, u32(1))}), std::nullopt,
       "message kind 138"},
      {"complete without its count", message(test::kComplete, hex("000001")), std::nullopt,
       "runs past"},
      {"closing complete without its count",
       cat({kNoColumnsThreeRows, message(test::kComplete, {})}), std::nullopt, "runs past"},
      {"error message past the payload", message(test::kError, cat({u32(1), u32(3), hex("61")})),
       std::nullopt, "runs past"},
      {"column kind 14", message(test::kResultSet, cat({u32(1), str("a"), hex("0E"), u32(0)})),
       std::nullopt, "column kind 14"},
      {"value kind 14",
       message(test::kResultSet, cat({u32(1), str("a"), hex("08"), u32(1), hex("0E")})),
       std::nullopt, "value kind 14"},
      {"huge row count",
       message(test::kResultSet, cat({u32(1), str("a"), hex("08"), u32(0xFFFFFFFF), hex("00")})),
       std::nullopt, "count of 4294967295"},
      {"result set too large for its bound", cat({nullRows(100), message(test::kComplete, u32(1))}),
       std::nullopt,
       "Reply too large: its decoded result set would take more than 1000 bytes of memory", 0,
       1000},
  };
}

// Checks the outcome of reading the case's stream. After a failure the
// assembler must tell whether the stream is still in step: only after a
// server error, read whole, and after the stream has ended.
void expectOutcome(const ConversationCase& c, std::size_t chunkSize) {
  const std::string where = std::string(c.name) + ", chunks of " + std::to_string(chunkSize);
  AnswerAssembler assembler(c.memoryBound);
  try {
    const test::StreamReply reply = readReply(c.stream, chunkSize, assembler);
    // The fatal check leaves the function here, before the lines below read an empty optional.
    ASSERT_TRUE(c.result.has_value()) << where << ": no error, expected " << c.error;
    EXPECT_EQ(reply.result.columns, c.result->columns) << where;
    EXPECT_EQ(reply.result.columnTypes, c.result->types) << where;
    EXPECT_EQ(reply.result.rows, c.result->rows) << where;
    EXPECT_EQ(reply.result.rowCount, static_cast<std::int64_t>(c.result->rows.size())) << where;
    EXPECT_EQ(reply.result.affectedRows, c.result->affectedRows) << where;
    // Bytes beyond the answer must stay unread, since they belong to the next one: an ok without
    // payload followed by another message consumes 12 bytes.
    EXPECT_EQ(reply.consumed, c.consumed != 0 ? c.consumed : c.stream.size()) << where;
  } catch (const IOError& e) {
    ASSERT_FALSE(c.result.has_value()) << where << ": " << e.message();
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    const bool inStep = c.error.rfind("Error ", 0) == 0 || c.error == "Connection closed";
    EXPECT_EQ(assembler.outOfStep(), !inStep) << where;
    if (inStep || c.error.rfind("Reply too large: ", 0) == 0) {
      EXPECT_EQ(e.message(), c.error) << where;
    } else {
      EXPECT_EQ(e.message().rfind("Malformed reply: ", 0), 0u) << where << ": " << e.message();
      EXPECT_NE(e.message().find(c.error), std::string::npos) << where << ": " << e.message();
    }
  }
}

TEST(AnswerAssembler, ConversationsInWholeAndFragmentedStreams) {
  for (const ConversationCase& c : conversationCases()) {
    // Sizes 1 to 13 split the 12-byte header in many ways, fill it exactly, and at 13 also carry
    // one byte past it.
    for (std::size_t chunk = 1; chunk <= 13; ++chunk) expectOutcome(c, chunk);
    // Larger than any stream in the table, so everything arrives at once.
    expectOutcome(c, 1 << 20);
  }
}

TEST(AnswerAssembler, MalformedRepliesFailTheRead) {
  for (const ConversationCase& c : malformedCases()) {
    expectOutcome(c, 1);
    expectOutcome(c, 1 << 20);
  }
}

// The client's own bound: a reply of 45 million null rows announces more
// row storage than 1 GiB, and is refused before any of it is reserved.
TEST(AnswerAssembler, RefusesAResultSetBeyondTheDefaultBound) {
  // The payload is 45,000,014 bytes, well under the payload limit, so only the memory bound can
  // refuse it. That bound allows about 23.9 bytes per row, less than the 24 an empty vector takes
  // on common 64-bit libraries.
  const Bytes stream = nullRows(45'000'000);
  AnswerAssembler assembler;
  try {
    readReply(stream, 1 << 20, assembler);
    ADD_FAILURE() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(e.message(),
              "Reply too large: its decoded result set would take more than 1073741824 bytes of "
              "memory");
  }
  // The refused reply was not decoded to its end, so the connection cannot be used for another
  // answer.
  EXPECT_TRUE(assembler.outOfStep());
}

// What a connection closed after each byte of the worked example gives.
TEST(AnswerAssembler, EveryCutOfTheWorkedExample) {
  const std::size_t replyEnd = kExampleResultSet.size();  // 51
  // 51 + 12 = 63; the closing count then fills bytes 63 to 66 of the 67-byte stream.
  const std::size_t closingHeaderEnd = replyEnd + 12;
  // The last round, with cut equal to the size, is the uncut stream.
  for (std::size_t cut = 0; cut <= kExampleStream.size(); ++cut) {
    const Bytes stream(kExampleStream.begin(),
                       kExampleStream.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::string where = "cut at " + std::to_string(cut);
    try {
      const test::StreamReply reply = readReply(stream, 5);
      EXPECT_TRUE(cut == replyEnd || cut > replyEnd) << where;
      // Success is expected for cuts 51 to 62, where the closing header is missing or incomplete,
      // and for 67. Cuts 63 to 66 fail, because a complete header promised a count that never
      // fully came.
      EXPECT_TRUE(cut < closingHeaderEnd || cut == kExampleStream.size()) << where;
      EXPECT_EQ(reply.result.rows, (Rows{{"1", "a"}})) << where;
      // The rows survive a missing closing message, but the affected count stays 0.
      EXPECT_EQ(reply.result.affectedRows, cut == kExampleStream.size() ? 1 : 0) << where;
    } catch (const IOError& e) {
      // Fewer than 12 bytes is a closed connection; from 12 on, a header has announced a payload,
      // and its absence is malformed.
      if (cut < kHeaderSize) {
        EXPECT_EQ(e.message(), "Connection closed") << where;
      } else {
        // A payload cut inside the result set, or inside the closing count.
        EXPECT_TRUE(cut < replyEnd || cut >= closingHeaderEnd) << where << ": " << e.message();
        EXPECT_EQ(e.message().rfind("Malformed reply: ", 0), 0u) << where << ": " << e.message();
      }
    }
  }
}

TEST(AnswerAssembler, AsksForEachPartAndNeverForAnEmptyPayload) {
  AnswerAssembler assembler;
  EXPECT_EQ(assembler.wanted(), kHeaderSize);
  // Announces 8 payload bytes, which then say zero columns and zero rows.
  assembler.feed(hex("00000082 00000008 00000001"));
  EXPECT_EQ(assembler.wanted(), 8u);
  assembler.feed(hex("00000000 00000000"));
  // Even an empty result set needs its closing message, so the assembler asks for another header
  // and is not done.
  EXPECT_EQ(assembler.wanted(), kHeaderSize);
  EXPECT_FALSE(assembler.done());
  assembler.feed(hex("00000081 00000000 00000002"));
  // A payload length of 0 finishes the answer on the header alone. Asking for 0 more bytes instead
  // would leave the caller waiting for nothing.
  EXPECT_TRUE(assembler.done());
  EXPECT_EQ(assembler.wanted(), 0u);
  EXPECT_EQ(assembler.take().rowCount, 0);
}

TEST(AnswerAssembler, MisuseIsADefect) {
  AnswerAssembler early;
  EXPECT_THROW(early.take(), AssertionDefect);
  // One byte more than the 12 wanted: the caller may never feed more than was asked for.
  EXPECT_THROW(early.feed(Bytes(13, 0)), AssertionDefect);

  AnswerAssembler finished;
  finished.feed(hex("00000081 00000000 00000001"));
  // Once the answer is complete, even an empty feed is a defect.
  EXPECT_THROW(finished.feed({}), AssertionDefect);

  AnswerAssembler failed;
  // Fewer bytes than wanted is how the end of the stream shows, so it raises an ordinary IOError
  // and not a defect.
  EXPECT_THROW(failed.feed(hex("00")), IOError);
  // Wanting 0 bytes does not by itself mean success: after a failure wanted is 0 while done stays
  // false, and feeding again is a defect.
  EXPECT_EQ(failed.wanted(), 0u);
  EXPECT_FALSE(failed.done());
  EXPECT_THROW(failed.feed({}), AssertionDefect);
}

}  // namespace
}  // namespace vusk
