/*
 * Checks nextId, which asks for max(id) of a table and returns one more than the first value of
 * the reply, or 1 where that value is absent or does not parse as an integer. Each test scripts a
 * FakeServer, opens a connection, calls nextId and closes. Where the traffic matters, the bytes
 * from finish are compared after the close.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quelmdb_sqlite/quelmdb_sqlite.h"
#include "support/fake_server.h"

namespace vusk {
namespace {

using namespace vusk::test;

DbConnRef openOn(const FakeServer& server) {
  return open("127.0.0.1:" + std::to_string(server.port()), "", "", "vuskforum");
}

// The answer to max(id): a one-column result set and its closing message.
Bytes maxIdAnswer(std::vector<std::vector<Bytes>> rows, FieldKind kind = FieldKind::fkInt64) {
  // The column kind is a parameter because the text cases need fkString to match their stringValue
  // cells.
  return cat({resultSetReply({"max(id)"}, {kind}, rows), completeReply(0)});
}

struct NextIdCase {
  std::string name;
  Bytes answer;
  std::int64_t next;
};

class NextIdTest : public ::testing::TestWithParam<NextIdCase> {};

TEST_P(NextIdTest, AnswersOneMoreThanTheLargestIdOrOne) {
  FakeServer server({readMessage(), sendBytes(GetParam().answer)});
  const DbConnRef db = openOn(server);
  EXPECT_EQ(nextId(*db, "person"), GetParam().next);
  close(*db);
  EXPECT_EQ(server.finish(), cat({queryMessage(1, "SELECT max(id) FROM person"), closeMessage(2)}));
}

// Underscores are skipped as in parseInteger, so 1_000 gives 1001, and -5 gives -4. Text beyond
// the int64 range does not parse and gives 1. Of the rows 7 and 100 the first decides, giving 8.
INSTANTIATE_TEST_SUITE_P(
    Table, NextIdTest,
    ::testing::Values(
        NextIdCase{"noRow", maxIdAnswer({}), 1}, NextIdCase{"noResultSet", okReply(), 1},
        NextIdCase{"rowWithoutValue", cat({resultSetReply({}, {}, {{}}), completeReply(0)}), 1},
        NextIdCase{"null", maxIdAnswer({{nullValue()}}), 1},
        NextIdCase{"emptyText", maxIdAnswer({{stringValue("")}}, FieldKind::fkString), 1},
        NextIdCase{"letters", maxIdAnswer({{stringValue("abc")}}, FieldKind::fkString), 1},
        NextIdCase{"point", maxIdAnswer({{stringValue("4.5")}}, FieldKind::fkString), 1},
        NextIdCase{"int41", maxIdAnswer({{int64Value(41)}}), 42},
        NextIdCase{"minus5", maxIdAnswer({{int64Value(-5)}}), -4},
        NextIdCase{"underscores", maxIdAnswer({{stringValue("1_000")}}, FieldKind::fkString), 1001},
        NextIdCase{"beyondRange",
                   maxIdAnswer({{stringValue("9223372036854775808")}}, FieldKind::fkString), 1},
        NextIdCase{"onlyFirstRowCounts", maxIdAnswer({{int64Value(7)}, {int64Value(100)}}), 8}),
    [](const auto& info) { return info.param.name; });

TEST(NextIdLimitTest, RaisesInsteadOfWrappingPastTheLargestId) {
  // INT64_MAX itself still parses, so it does not fall back to 1 like beyondRange. Adding one
  // would overflow a signed integer, which is undefined behaviour, hence the error.
  FakeServer server({readMessage(), sendBytes(maxIdAnswer({{int64Value(INT64_MAX)}}))});
  const DbConnRef db = openOn(server);
  try {
    nextId(*db, "person");
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_EQ(e.message(), "no next id: largest id of person is 9223372036854775807");
  }
  close(*db);
}

TEST(NextIdLimitTest, GoesStraightToTheClient) {
  // No "?" substitution, and the query's own errors pass unchanged.
  FakeServer server({readMessage(), sendBytes(errorReply(7, "no such table: t?"))});
  const DbConnRef db = openOn(server);
  try {
    // Had this name gone through dbFormat, its question mark without an argument would raise the
    // placeholder DbError; instead it reaches the server as written.
    nextId(*db, "t?");
    FAIL() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(e.message(), "Error 7: no such table: t?");
  }
  close(*db);
  // No test of the adapter's mark either: the closed client refuses it.
  try {
    nextId(*db, "person");
    FAIL() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(e.message(), "Not connected");
  }
  // The close is the last message, so the refused second call sent nothing.
  EXPECT_EQ(server.finish(), cat({queryMessage(1, "SELECT max(id) FROM t?"), closeMessage(2)}));
}

}  // namespace
}  // namespace vusk
