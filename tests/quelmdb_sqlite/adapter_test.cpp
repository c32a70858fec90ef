/*
 * Runs the adapter's open, statement and close calls against a scripted FakeServer on the loopback
 * address. The script is fixed before open: answering pairs one read with one reply per expected
 * query, and an empty script means that no query should arrive. Query and close messages are
 * numbered together from 1 on each connection, so the number in the final close shows how many
 * queries went before it. Tests that check the traffic call close first and then compare the bytes
 * from finish.
 */
#include <gtest/gtest.h>

#include <string>

#include "quelmdb_sqlite/quelmdb_sqlite.h"
#include "support/fake_server.h"
#include "support/free_test_port.h"

namespace vusk {
namespace {

using namespace vusk::test;

std::string address(const FakeServer& server) {
  return "127.0.0.1:" + std::to_string(server.port());
}

// Steps that take one query and answer it with `reply`.
std::vector<ServerStep> answering(std::initializer_list<Bytes> replies) {
  std::vector<ServerStep> script;
  for (const Bytes& reply : replies) {
    script.push_back(readMessage());
    script.push_back(sendBytes(reply));
  }
  return script;
}

// The whole message has to match, and an exception of another type passes through to the test
// runner. FAIL returns from the enclosing function, which is why this one returns void.
template <typename Body>
void expectDbError(const std::string& message, Body body) {
  try {
    body();
    FAIL() << "no DbError";
  } catch (const DbError& e) {
    EXPECT_EQ(e.message(), message);
  }
}

TEST(AdapterOpenTest, DialsTheHostAndPortOfTheTextAndSendsNothing) {
  // The three texts differ only after the port, and what follows a second colon has no effect.
  // Each pass needs its own server, since message numbers start again at 1.
  for (const std::string suffix : {"", ":ignored", ":"}) {
    FakeServer server({});
    const DbConnRef db = open(address(server) + suffix, "", "", "forum");
    EXPECT_TRUE(db->connected);
    const ClientConfig& config = db->client->client->config;
    EXPECT_EQ(config.user, "");
    EXPECT_EQ(config.password, "");
    EXPECT_EQ(config.database, "forum");
    close(*db);
    EXPECT_EQ(server.finish(), closeMessage(1)) << "suffix " << suffix;
  }
}

TEST(AdapterOpenTest, PassesPortAndConnectErrorsUnchanged) {
  // A colon with nothing after it is an error, whereas a text without a colon gets the default
  // port.
  EXPECT_THROW(open("127.0.0.1:", "", "", "default"), ValueError);
  EXPECT_THROW(open("127.0.0.1:9472x", "", "", "default"), ValueError);
  FreeTestPort nobody;
  EXPECT_THROW(open("127.0.0.1:" + std::to_string(nobody.port()), "", "", "default"), OSError);
}

TEST(AdapterStatementTest, SendsTheSubstitutedTextExactly) {
  FakeServer server(answering({okReply(), completeReply(1)}));
  const DbConnRef db = open(address(server), "", "", "default");
  // The quote in the first argument is doubled, and the question mark inside the second is not
  // taken for another placeholder.
  exec(*db, sql("INSERT INTO t VALUES (?, ?)"), {"it's", "a?b"});
  // Surplus arguments are dropped without an error; only too few raise one.
  exec(*db, sql("SELECT 1"), {"unused"});
  close(*db);
  EXPECT_EQ(server.finish(), cat({queryMessage(1, "INSERT INTO t VALUES ('it''s', 'a?b')"),
                                  queryMessage(2, "SELECT 1"), closeMessage(3)}));
}

struct AnswerCase {
  std::string name;
  Bytes reply;  // with its closing message, for a result set
  std::vector<Row> allRows;
  // Holds one empty text per column when the result set has no rows, but is empty when the reply
  // brings no result set.
  Row firstRow;
  std::string firstValue;
};

class AdapterAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AdapterAnswerTest, GivesRowsFirstRowAndFirstValue) {
  const AnswerCase& c = GetParam();
  // Each of the three readers sends its own query, so the same reply is scripted three times.
  FakeServer server(answering({c.reply, c.reply, c.reply}));
  const DbConnRef db = open(address(server), "", "", "default");
  EXPECT_EQ(getAllRows(*db, sql("q")), c.allRows);
  EXPECT_EQ(getRow(*db, sql("q")), c.firstRow);
  EXPECT_EQ(getValue(*db, sql("q")), c.firstValue);
  close(*db);
}

const std::vector<FieldKind> kIdName{FieldKind::fkInt64, FieldKind::fkString};

// A null arrives as empty text, so nullFirst has the same first value as a reply without rows. The
// case names become part of the test names, where gtest permits only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AdapterAnswerTest,
    ::testing::Values(
        AnswerCase{"ok", okReply(), {}, {}, ""},
        AnswerCase{"complete", completeReply(5), {}, {}, ""},
        AnswerCase{"noRows",
                   cat({resultSetReply({"id", "name"}, kIdName, {}), completeReply(0)}),
                   {},
                   {"", ""},
                   ""},
        AnswerCase{"twoRows",
                   cat({resultSetReply({"id", "name"}, kIdName,
                                       {{int64Value(1), stringValue("hello")},
                                        {int64Value(2), stringValue("world")}}),
                        completeReply(2)}),
                   {{"1", "hello"}, {"2", "world"}},
                   {"1", "hello"},
                   "1"},
        AnswerCase{"nullFirst",
                   cat({resultSetReply({"id", "name"}, kIdName, {{nullValue(), stringValue("x")}}),
                        completeReply(1)}),
                   {{"", "x"}},
                   {"", "x"},
                   ""}),
    [](const auto& info) { return info.param.name; });

TEST(AdapterStatementTest, ServerErrorsPassUnchangedAndLeaveTheConnectionOpen) {
  FakeServer server(answering({errorReply(42, "abc"), okReply()}));
  const DbConnRef db = open(address(server), "", "", "default");
  try {
    exec(*db, sql("BAD"));
    FAIL() << "no error";
  } catch (const CatchableError& e) {
    // The type name is read through the base class, which shows that the client's IOError has not
    // been turned into a DbError.
    EXPECT_STREQ(e.typeName(), "IOError");
    EXPECT_EQ(e.message(), "Error 42: abc");
  }
  EXPECT_TRUE(db->connected);
  exec(*db, sql("GOOD"));
  close(*db);
  EXPECT_EQ(server.finish(),
            cat({queryMessage(1, "BAD"), queryMessage(2, "GOOD"), closeMessage(3)}));
}

TEST(AdapterStatementTest, LostConnectionIsTheClientsError) {
  FakeServer server({readMessage(), closeConnection()});
  const DbConnRef db = open(address(server), "", "", "default");
  try {
    getValue(*db, sql("SELECT 1"));
    FAIL() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(e.message(), "Connection closed");
  }
  // Closing must return without an error even though the server has already dropped the
  // connection.
  close(*db);
}

TEST(AdapterStatementTest, TooFewArgumentsSendNothing) {
  FakeServer server({});
  const DbConnRef db = open(address(server), "", "", "default");
  // Arguments are counted before anything is sent: the empty script could not answer a query, and
  // closeMessage(1) below shows that none went out.
  expectDbError(std::string(kPlaceholderMessage), [&] { exec(*db, sql("? ?"), {"a"}); });
  expectDbError(std::string(kPlaceholderMessage), [&] { getValue(*db, sql("?")); });
  EXPECT_TRUE(db->connected);
  close(*db);
  EXPECT_EQ(server.finish(), closeMessage(1));
}

TEST(AdapterCloseTest, StatementsAfterCloseFailAndCloseRunsOnce) {
  FakeServer server({});
  const DbConnRef db = open(address(server), "", "", "default");
  close(*db);
  EXPECT_FALSE(db->connected);
  // The second call sends nothing: the server sees one close message in all.
  close(*db);

  // The mark is tested before the placeholders are counted.
  const std::string notConnected = "Database not connected";
  expectDbError(notConnected, [&] { exec(*db, sql("? ?")); });
  expectDbError(notConnected, [&] { getAllRows(*db, sql("SELECT 1")); });
  expectDbError(notConnected, [&] { getRow(*db, sql("SELECT 1")); });
  expectDbError(notConnected, [&] { getValue(*db, sql("SELECT ?"), {"x"}); });
  EXPECT_EQ(server.finish(), closeMessage(1));
}

}  // namespace
}  // namespace vusk
