// The server on a test thread, spoken to over TCP; replies are decoded
// by the client library, as the programs would see them.
#include "standin_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "wire_connection.h"

namespace vusk {
namespace {

using namespace vusk::test;

using Rows = std::vector<std::vector<std::string>>;

// The declared length is separate from the text so that a test can make them disagree. For
// example, 100 with "SELECT 1" gives 4 + 8 + 1 = 13 bytes that claim to hold 100 bytes of text.
Bytes queryPayload(std::uint32_t declaredLength, std::string_view text, bool finalZero = true) {
  Bytes payload;
  writeUint32(payload, declaredLength);
  payload.insert(payload.end(), text.begin(), text.end());
  if (finalZero) payload.push_back(0);
  return payload;
}

// The header takes its length from the real payload, so the frame is sound even when its content
// is not. Cases that need a false length call headerBytes directly.
Bytes message(std::uint32_t kind, const Bytes& payload, std::uint32_t requestId = 1) {
  Bytes bytes = headerBytes(kind, static_cast<std::uint32_t>(payload.size()), requestId);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

class StandinServerTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each has its own server. The connections are
  // locals of the test body and are gone before this member is destroyed.
  ServerThread server_;
};

TEST_F(StandinServerTest, AnswersTheCheckProgramsStatements) {
  WireConnection connection(server_.port());
  const char* create = "CREATE TABLE test_adapter (id INT PRIMARY KEY, name STRING)";
  EXPECT_EQ(connection.query(create).affectedRows, 0);
  EXPECT_EQ(
      connection.query("INSERT INTO test_adapter (id, name) VALUES (1, 'hello')").affectedRows, 1);
  connection.query("INSERT INTO test_adapter (id, name) VALUES (2, 'world')");

  const QueryResult all = connection.query("SELECT * FROM test_adapter");
  EXPECT_EQ(all.columns, (std::vector<std::string>{"id", "name"}));
  // The kinds follow the stored values here. The query without rows further down must give the
  // same two, which then can come only from the declared types.
  EXPECT_EQ(all.columnTypes, (std::vector<std::string>{"fkInt64", "fkString"}));
  EXPECT_EQ(all.rows, (Rows{{"1", "hello"}, {"2", "world"}}));
  EXPECT_EQ(all.rowCount, 2);
  EXPECT_EQ(all.affectedRows, 2) << "the completion after a result set carries the row count";
  EXPECT_EQ(connection.query("SELECT name FROM test_adapter WHERE id = 2").rows, (Rows{{"world"}}));
  EXPECT_EQ(connection.query("SELECT count(*) FROM test_adapter").rows, (Rows{{"2"}}));
  const QueryResult none = connection.query("SELECT * FROM test_adapter WHERE id = 3");
  EXPECT_EQ(none.columnTypes, (std::vector<std::string>{"fkInt64", "fkString"}));
  EXPECT_EQ(none.rowCount, 0);

  // Creating the table a second time fails, and the count after it shows that both rows are still
  // there.
  EXPECT_EQ(connection.queryError(create), "Error 1: table test_adapter already exists");
  EXPECT_EQ(connection.query("SELECT count(*) FROM test_adapter").rows, (Rows{{"2"}}))
      << "the connection goes on after an error";
}

// Each expression is selected without a table, so its kind comes from the value alone. The empty
// string and NULL both arrive as empty text, and only the column type tells them apart.
TEST_F(StandinServerTest, TypedValuesArriveAsTheClientShowsThem) {
  struct Case {
    const char* expression;
    const char* columnType;
    const char* text;
  };
  const Case cases[] = {
      {"42", "fkInt64", "42"},
      {"-9223372036854775807 - 1", "fkInt64", "-9223372036854775808"},
      {"2.5", "fkFloat64", "2.5"},
      {"0.1", "fkFloat64", "0.1"},
      {"-1e20", "fkFloat64", "-1e+20"},
      {"'héllo'", "fkString", "héllo"},
      {"''", "fkString", ""},
      {"x'00ff10'", "fkBytes", "<bytes:3>"},
      {"NULL", "fkNull", ""},
  };
  WireConnection connection(server_.port());
  for (const Case& c : cases) {
    const QueryResult result = connection.query(std::string("SELECT ") + c.expression);
    EXPECT_EQ(result.columnTypes, std::vector<std::string>{c.columnType}) << c.expression;
    EXPECT_EQ(result.rows, Rows{{c.text}}) << c.expression;
  }
}

TEST_F(StandinServerTest, AcceptsTheForumSchemaAndAccountStatements) {
  WireConnection connection(server_.port());
  const char* statements[] = {
      "create table category(\nid integer primary key,\nname varchar(100) not null,\n"
      "description varchar(500) not null,\ncolor varchar(10) not null\n);",
      "insert into category (id, name, description, color)\n"
      "values (0, 'Unsorted', 'No category has been chosen yet.', '000000');",
      // Refers to post before post exists.
      "create table thread(\nid integer primary key,\nname varchar(100) not null,\n"
      "views integer not null,\nmodified datetime not null default '1970-01-01 00:00:00',\n"
      "category integer not null default 0,\nisLocked boolean not null default 0,\n"
      "solution integer,\nforeign key (category) references category(id),\n"
      "foreign key (solution) references post(id)\n);",
      "create unique index ThreadNameIx on thread (name);",
      "create table person(\nid integer primary key,\nname varchar(20) not null,\n"
      "password varchar(300) not null,\nemail varchar(254) not null,\n"
      "creation datetime not null default '1970-01-01 00:00:00',\n"
      "salt varbin(128) not null,\nusrStatus varchar(30) not null,\n"
      "lastOnline datetime not null default '1970-01-01 00:00:00',\n"
      "previousVisitAt datetime not null default '1970-01-01 00:00:00',\n"
      "isDeleted boolean not null default 0,\nneedsPasswordReset boolean not null default 0\n);",
      "create index PersonStatusIdx on person(usrStatus);",
      "create table post(\nid integer primary key,\nauthor integer not null,\n"
      "ip string not null,\ncontent varchar(1000) not null,\nthread integer not null,\n"
      "foreign key (thread) references thread(id)\n)",
  };
  for (const char* statement : statements) {
    // queryError returns an empty string when the statement succeeds. The order matters: the index
    // statements need their tables, and the category row needs its own.
    EXPECT_EQ(connection.queryError(statement), "") << statement;
  }
  // max() over an empty table still gives one row, and its NULL is shown as empty text.
  EXPECT_EQ(connection.query("SELECT max(id) FROM person").rows, (Rows{{""}}));
  // The id is sent as the text '1' and must end up as the integer key 1. The question mark in
  // 'it''s?' stands inside a literal, so it must not count as a parameter.
  const QueryResult inserted = connection.query(
      "INSERT INTO person(id, name, password, email, salt, usrStatus, creation, lastOnline, "
      "previousVisitAt)\nVALUES ('1', 'admin', '$2a$08$hash', 'a@b', 'it''s?', 'Admin', NOW(), "
      "NOW(), NOW())");
  EXPECT_EQ(inserted.affectedRows, 1);
  EXPECT_EQ(connection.query("SELECT max(id) FROM person").rows, (Rows{{"1"}}));
  // A time such as "1970-01-01 00:00:00" has 19 characters. The last column is 1 only if the NOW()
  // calls within one INSERT gave the same text.
  const QueryResult person = connection.query(
      "SELECT salt, isDeleted, length(creation), creation = lastOnline FROM person");
  EXPECT_EQ(person.rows, (Rows{{"it's?", "0", "19", "1"}}));
}

TEST_F(StandinServerTest, RepliesCarryTheIdOfTheRequestTheyAnswer) {
  WireConnection connection(server_.port());
  connection.send(makeQueryMessage(0xDEADBEEF, "SELECT 1"));
  const Bytes resultHeader = connection.receive(kHeaderSize);
  // The payload of 23 bytes is 4 for the column count, 5 for the column name "1" with its length,
  // 1 kind byte, 4 for the row count and 9 for the integer.
  EXPECT_EQ(resultHeader, headerBytes(0x82, 23, 0xDEADBEEF));
  // Reads the payload away, so that the next read begins at the completion's header.
  connection.receive(23);
  EXPECT_EQ(connection.receive(kHeaderSize), headerBytes(0x83, 4, 0xDEADBEEF));
  connection.receive(4);
  // Requests sent back to back are answered in order.
  Bytes twoQueries = makeQueryMessage(7, "CREATE TABLE t (x)");
  const Bytes second = makeQueryMessage(8, "INSERT INTO t VALUES (1), (2)");
  twoQueries.insert(twoQueries.end(), second.begin(), second.end());
  // Both requests leave in one send, so the server may find the second behind the first in a
  // single read and must not lose it.
  connection.send(twoQueries);
  // 16 bytes are a header of 12 and a count of 4. Id 7 answers the CREATE with 0 changes, and id 8
  // the INSERT with 2.
  EXPECT_EQ(connection.receive(16), (Bytes{0, 0, 0, 0x83, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0, 0}));
  EXPECT_EQ(connection.receive(16), (Bytes{0, 0, 0, 0x83, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 2}));
}

TEST_F(StandinServerTest, ConnectionsShareOneDatabaseAndCloseOneByOne) {
  WireConnection first(server_.port());
  WireConnection second(server_.port());
  first.query("CREATE TABLE shared (x)");
  second.query("INSERT INTO shared VALUES ('from the second')");
  // A message of kind 7 with no payload makes the server close this connection without a reply;
  // the others keep working on the same data.
  first.send(message(7, {}));
  EXPECT_TRUE(first.closedByServer());
  EXPECT_EQ(second.query("SELECT x FROM shared").rows, (Rows{{"from the second"}}));
  WireConnection third(server_.port());
  EXPECT_EQ(third.query("SELECT count(*) FROM shared").rows, (Rows{{"1"}}));
}

TEST_F(StandinServerTest, BadRequestsNeverDisturbOtherConnections) {
  struct Case {
    const char* what;
    Bytes sent;
    const char* error;  // the reply, "" for none
    bool closes;        // the server drops the connection afterwards
  };
  const Bytes partialPayload = [] {
    // The header announces 1000 bytes but only 10 follow, so the server is still waiting for the
    // rest when the client hangs up.
    Bytes bytes = headerBytes(2, 1000, 1);
    bytes.resize(bytes.size() + 10, 'x');
    return bytes;
  }();
  // In the case with 7 bytes left over, the payload has 13 bytes and a declared length of 1
  // accounts for 4 + 1 + 1 = 6 of them. In the case without a zero byte, the "x" stands where the
  // zero belongs. The huge length is sent as a bare header, so it must be refused before any
  // payload arrives.
  const Case cases[] = {
      {"unknown kind", message(9, {'a', 'b', 'c'}), "Error 400: unknown message kind 9", false},
      {"reply kind sent as a request", message(0x82, {}), "Error 400: unknown message kind 130",
       false},
      {"text length past the payload", message(2, queryPayload(100, "SELECT 1")),
       "Error 400: query text length 100 runs past the payload of 13 bytes", false},
      {"bytes after the final byte", message(2, queryPayload(1, "SELECT 1")),
       "Error 400: query payload has 7 bytes after its final byte", false},
      {"no final zero byte", message(2, queryPayload(8, "SELECT 1x", false)),
       "Error 400: query payload does not end in a 0x00 byte", false},
      {"payload too short", message(2, {0, 0, 0}),
       "Error 400: query payload of 3 bytes is shorter than its 5-byte frame", false},
      {"huge announced length", headerBytes(2, 0xFFFFFFFF, 1),
       "Error 400: payload of 4294967295 bytes exceeds the limit of 67108864", true},
      {"dropped in the header", Bytes{0, 0, 0, 2, 0}, "", true},
      {"dropped in the payload", partialPayload, "", true},
  };
  WireConnection bystander(server_.port());
  bystander.query("CREATE TABLE survivors (x)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      WireConnection offender(server_.port());
      offender.send(c.sent);
      if (*c.error != '\0') {
        try {
          // An error reply reaches the client as an IOError, so a normal return means that the
          // server accepted the bad request.
          offender.readReply();
          ADD_FAILURE() << "no error reply";
        } catch (const IOError& failure) {
          EXPECT_EQ(failure.message(), c.error);
        }
      }
      if (c.closes && *c.error != '\0') {
        EXPECT_TRUE(offender.closedByServer());
      }
      if (!c.closes) {
        // A second query on the same connection shows that the server consumed the bad message
        // exactly; a byte too many or too few would garble the next header.
        EXPECT_EQ(offender.query("SELECT 'still served'").rows, (Rows{{"still served"}}));
      }
    }  // the offender hangs up here, in the middle of a message for the last two cases
    // Runs once per case, after the offender has gone, so a case that harms the server is caught
    // in its own round.
    EXPECT_EQ(bystander.query("INSERT INTO survivors VALUES (1)").affectedRows, 1);
  }
  // One row was added per case, so the count equals the number of cases and shows that no insert
  // was lost or repeated.
  EXPECT_EQ(bystander.query("SELECT count(*) FROM survivors").rows,
            (Rows{{std::to_string(std::size(cases))}}));
}

}  // namespace
}  // namespace vusk
