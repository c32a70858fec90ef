/*
 * Runs the check sequence against a scripted fake server and compares both sides of the talk: the
 * lines handed to the print callback and the exact bytes the server received. Each test builds its
 * answers with script or as a short list of steps, runs them through runAgainst, and compares the
 * bytes with statementsSent. The cases cover odd bytes, an empty table, and errors at the last and
 * the first statement.
 */
#include "quelmdb_adapter_check/check_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_server.h"

namespace vusk {
namespace {

using namespace vusk::test;

// The order is the order on the wire: the statement at index i is expected with message id i + 1.
// The first three set up the table and the last four are the queries that script answers.
const std::vector<std::string> kStatements{
    "CREATE TABLE test_adapter (id INT PRIMARY KEY, name STRING)",
    "INSERT INTO test_adapter (id, name) VALUES (1, 'hello')",
    "INSERT INTO test_adapter (id, name) VALUES (2, 'world')",
    "SELECT * FROM test_adapter",
    "SELECT * FROM test_adapter WHERE id = 1",
    "SELECT name FROM test_adapter WHERE id = 2",
    "SELECT count(*) FROM test_adapter",
};

Bytes resultSet(const std::vector<std::string>& columns,
                const std::vector<std::vector<Bytes>>& rows) {
  // Declares each column as fkString, even where a test puts an int64 value in it.
  const std::vector<FieldKind> kinds(columns.size(), FieldKind::fkString);
  return cat({resultSetReply(columns, kinds, rows), completeReply(0)});
}

// A script that answers the three set-up statements and then the four
// queries with the given answers.
std::vector<ServerStep> script(const std::vector<Bytes>& queryAnswers) {
  std::vector<ServerStep> steps;
  for (int i = 0; i < 3; ++i) {
    steps.push_back(readMessage());
    // completeReply gets 0 for the CREATE TABLE and 1 for each of the two INSERTs.
    steps.push_back(sendBytes(completeReply(i == 0 ? 0 : 1)));
  }
  for (const Bytes& answer : queryAnswers) {
    steps.push_back(readMessage());
    steps.push_back(sendBytes(answer));
  }
  return steps;
}

// The query messages of the first `count` statements, ids from 1.
Bytes statementsSent(std::size_t count) {
  // Messages are joined without separators, as the server records one run of bytes; count may be 7
  // at most, the size of kStatements.
  Bytes sent;
  for (std::size_t i = 0; i < count; ++i) {
    const Bytes message = queryMessage(static_cast<std::uint32_t>(i + 1), kStatements[i]);
    sent.insert(sent.end(), message.begin(), message.end());
  }
  return sent;
}

struct RunResult {
  std::vector<std::string> lines;
  Bytes sent;
};

// Runs the sequence; an error escapes after the server has recorded all.
RunResult runAgainst(FakeServer& server, std::string* error = nullptr) {
  RunResult result;
  try {
    runCheckSequence("127.0.0.1:" + std::to_string(server.port()),
                     [&](std::string_view line) { result.lines.emplace_back(line); });
  } catch (const CatchableError& e) {
    // A test that passes no error pointer fails by the exception itself; one that passes it keeps
    // the lines printed so far and goes on to compare the bytes sent.
    if (error == nullptr) throw;
    *error = e.message();
  }
  // The connection is gone by now, closed or dropped.
  result.sent = server.finish();
  return result;
}

TEST(CheckSequenceTest, EscapesListsButWritesValuesAsTheyAre) {
  // The length is given because the text holds a zero byte: without the 14 it would end after the
  // "n", at 9 bytes.
  const std::string odd("q\"b\\t\tc\x01n\0z\x7f\xc3\xa4", 14);
  FakeServer server(script({
      resultSet({"id", "name"}, {{stringValue("1"), stringValue(odd)}}),
      resultSet({"id", "name"}, {{stringValue("1"), stringValue(odd)}}),
      resultSet({"name"}, {{stringValue(odd)}}),
      resultSet({"count(*)"}, {{stringValue("a\nb")}}),
  }));
  const RunResult run = runAgainst(server);
  // Two literals are joined here: the raw one spells the escapes out as they are printed, and the
  // ordinary one adds the two high bytes, which stay unescaped, and the closing quote.
  const std::string escaped = R"("q\"b\\t\tc\x01n\x00z\x7F)"
                              "\xc3\xa4\"";
  EXPECT_EQ(run.lines, (std::vector<std::string>{"All rows: @[@[\"1\", " + escaped + "]]",
                                                 "Row 1: @[\"1\", " + escaped + "]",
                                                 "Value: " + odd, "Count: a\nb"}));
  // The statements use ids 1 to 7, so the close message carries 8.
  EXPECT_EQ(run.sent, cat({statementsSent(7), closeMessage(8)}));
}

TEST(CheckSequenceTest, ShowsAnEmptyTableAsEmptyTexts) {
  FakeServer server(script({
      resultSet({"id", "name"}, {}),
      resultSet({"id", "name"}, {}),
      resultSet({"name"}, {}),
      resultSet({"count(*)"}, {{int64Value(0)}}),
  }));
  const RunResult run = runAgainst(server);
  // A missing row still shows two empty texts, and a missing value leaves nothing after its label.
  EXPECT_EQ(run.lines, (std::vector<std::string>{"All rows: @[]", R"(Row 1: @["", ""])",
                                                 "Value: ", "Count: 0"}));
}

TEST(CheckSequenceTest, StopsAtAFailedCountWithoutClosing) {
  FakeServer server(script({
      resultSet({"id", "name"}, {{stringValue("1"), stringValue("hello")}}),
      resultSet({"id", "name"}, {{stringValue("1"), stringValue("hello")}}),
      resultSet({"name"}, {{stringValue("world")}}),
      errorReply(1, "no such function: count"),
  }));
  std::string error;
  const RunResult run = runAgainst(server, &error);
  EXPECT_EQ(error, "Error 1: no such function: count");
  // Lines printed before the failure stay; only the count line is absent.
  EXPECT_EQ(run.lines, (std::vector<std::string>{R"(All rows: @[@["1", "hello"]])",
                                                 R"(Row 1: @["1", "hello"])", "Value: world"}));
  // Seven statements and no close message.
  EXPECT_EQ(run.sent, statementsSent(7));
}

TEST(CheckSequenceTest, StopsAtARefusedTableWithNothingPrinted) {
  // One exchange is all the script holds, since no second statement may follow the refused CREATE
  // TABLE.
  FakeServer server({readMessage(), sendBytes(errorReply(1, "table test_adapter already exists"))});
  std::string error;
  const RunResult run = runAgainst(server, &error);
  EXPECT_EQ(error, "Error 1: table test_adapter already exists");
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.sent, statementsSent(1));
}

}  // namespace
}  // namespace vusk
