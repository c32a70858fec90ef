// The SQL engine alone: what each statement text answers.
#include "sql_engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <regex>

#include "support/scratch_dir.h"

namespace vusk {
namespace {

using test::ScratchDir;

std::uint32_t changesOf(const SqlAnswer& answer) {
  const auto* count = std::get_if<ChangeCount>(&answer);
  if (count == nullptr) {
    ADD_FAILURE() << "not a change count";
    return UINT32_MAX;
  }
  return count->changes;
}

ResultRows rowsOf(const SqlAnswer& answer) {
  const auto* rows = std::get_if<ResultRows>(&answer);
  if (rows == nullptr) {
    ADD_FAILURE() << "not a result set";
    return {};
  }
  return *rows;
}

SqlFailure failureOf(const SqlAnswer& answer) {
  const auto* failure = std::get_if<SqlFailure>(&answer);
  if (failure == nullptr) {
    ADD_FAILURE() << "not a failure";
    return {};
  }
  return *failure;
}

TEST(SqlEngine, CountsOnlyTheRowsThatTheStatementItselfChanged) {
  SqlEngine engine("");
  struct Step {
    const char* sql;
    std::uint32_t changes;
  };
  const Step steps[] = {
      {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", 0},
      {"INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')", 3},
      // sqlite3_changes() would still say 3 here.
      {"CREATE TABLE u (x)", 0},
      {"UPDATE t SET name = 'z' WHERE id > 1", 2},
      {"UPDATE t SET name = 'z' WHERE id > 99", 0},
      {"DELETE FROM t", 3},
      {"", 0},
      {"  -- only a comment\n ", 0},
  };
  for (const Step& step : steps)
    EXPECT_EQ(changesOf(engine.run(step.sql)), step.changes) << step.sql;
}

TEST(SqlEngine, RunsEveryStatementOfATextAndAnswersForTheLast) {
  SqlEngine engine("");
  EXPECT_EQ(changesOf(engine.run("CREATE TABLE t (x); INSERT INTO t VALUES (1); "
                                 "INSERT INTO t VALUES (2), (3);")),
            2u);
  const ResultRows rows = rowsOf(engine.run("INSERT INTO t VALUES (4); SELECT count(*) FROM t"));
  EXPECT_EQ(rows.rowCount, 1u);
  EXPECT_EQ(rows.columnNames, std::vector<std::string>{"count(*)"});

  // Stops at the failing statement; what ran before it stays done.
  const SqlFailure failure =
      failureOf(engine.run("CREATE TABLE a (x); CREATE TABLE a (x); INSERT INTO t VALUES (5)"));
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(SQLITE_ERROR));
  EXPECT_EQ(failure.message, "table a already exists");
  const ResultRows count = rowsOf(engine.run("SELECT count(*) FROM t"));
  EXPECT_EQ(count.encodedRows, (Bytes{5, 0, 0, 0, 0, 0, 0, 0, 4})) << "the INSERT after it ran";
}

TEST(SqlEngine, ReportsSqliteCodesAndMessages) {
  SqlEngine engine("");
  engine.run("CREATE TABLE t (id INTEGER PRIMARY KEY)");
  engine.run("INSERT INTO t VALUES (1)");
  struct Case {
    std::string sql;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"SELEC 1", SQLITE_ERROR, "near \"SELEC\": syntax error"},
      {"SELECT * FROM missing", SQLITE_ERROR, "no such table: missing"},
      {"INSERT INTO t VALUES (1)", SQLITE_CONSTRAINT, "UNIQUE constraint failed: t.id"},
      // SQLite would stop reading at the NUL and drop the rest unseen.
      {std::string("SELECT 1;\0DELETE FROM t", 23), SQLITE_ERROR, "SQL text contains a NUL byte"},
      // An unbound parameter would otherwise be stored as NULL.
      {"INSERT INTO t VALUES (?)", SQLITE_ERROR, "SQL text holds an unbound parameter"},
      {"SELECT :id", SQLITE_ERROR, "SQL text holds an unbound parameter"},
  };
  for (const Case& c : cases) {
    const SqlFailure failure = failureOf(engine.run(c.sql));
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(c.code)) << c.sql;
    EXPECT_EQ(failure.message, c.message) << c.sql;
  }
  // Question marks and colons inside literals are plain text.
  EXPECT_EQ(rowsOf(engine.run("SELECT 'a?b', 'x:y', count(*) FROM t")).rowCount, 1u);
  EXPECT_EQ(rowsOf(engine.run("SELECT count(*) FROM t")).encodedRows,
            (Bytes{5, 0, 0, 0, 0, 0, 0, 0, 1}))
      << "no row was added by the refused INSERT";
}

TEST(SqlEngine, NamesColumnKindsByValuesThenByDeclaredTypes) {
  SqlEngine engine("");
  engine.run("CREATE TABLE k (i integer, v varchar(10), r real, b blob, s string, d datetime, u)");
  using K = FieldKind;
  struct Case {
    const char* sql;
    std::vector<FieldKind> kinds;
  };
  const Case withoutRows[] = {
      {"SELECT 1, 2.5, 'a', x'00', NULL",
       {K::fkInt64, K::fkFloat64, K::fkString, K::fkBytes, K::fkNull}},
      {"SELECT * FROM k",
       {K::fkInt64, K::fkString, K::fkFloat64, K::fkBytes, K::fkString, K::fkString, K::fkNull}},
  };
  for (const Case& c : withoutRows)
    EXPECT_EQ(rowsOf(engine.run(c.sql)).columnKinds, c.kinds) << c.sql;

  // The first value that is not NULL names the column, whatever its type.
  engine.run("INSERT INTO k (i, v, u) VALUES (NULL, NULL, NULL), (7, 8, 'text')");
  EXPECT_EQ(rowsOf(engine.run("SELECT i, v, u, r FROM k")).columnKinds,
            (std::vector<FieldKind>{K::fkInt64, K::fkString, K::fkString, K::fkFloat64}));
}

TEST(SqlEngine, RefusesAResultSetLargerThanItsLimit) {
  SqlEngine engine("", {.resultBytes = 1000});
  // Exactly at the limit: a kind byte, a length and 995 bytes.
  EXPECT_EQ(rowsOf(engine.run("SELECT zeroblob(995)")).rowCount, 1u);
  // One row whose values together pass it.
  EXPECT_EQ(failureOf(engine.run("SELECT zeroblob(600), 1, zeroblob(600)")).message,
            "result set exceeds 1000 bytes");
  const SqlFailure failure =
      failureOf(engine.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                           "SELECT zeroblob(100) FROM n"));
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(SQLITE_TOOBIG));
  EXPECT_EQ(failure.message, "result set exceeds 1000 bytes");

  // A value that no result could carry is not even built: one function
  // call runs between two checks of the time limit.
  const SqlFailure refused = failureOf(engine.run("SELECT length(randomblob(1001))"));
  EXPECT_EQ(refused.code, static_cast<std::uint32_t>(SQLITE_TOOBIG));
  EXPECT_EQ(refused.message, "string or blob too big");
  // printf stops at the bound and answers NULL.
  EXPECT_EQ(rowsOf(engine.run("SELECT printf('%.*c', 1001, 'x') IS NULL")).encodedRows,
            (Bytes{5, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(rowsOf(engine.run("SELECT length(randomblob(1000))")).rowCount, 1u);
}

constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";

TEST(SqlEngine, InterruptsAStatementThatOutrunsItsTimeLimit) {
  SqlEngine engine("", {.statementTime = std::chrono::seconds(1)});
  const SqlFailure failure = failureOf(engine.run(std::string("CREATE TABLE t (x); ") + kEndless));
  EXPECT_EQ(failure.code, static_cast<std::uint32_t>(SQLITE_INTERRUPT));
  EXPECT_EQ(failure.message, "statement interrupted after the time limit of 1 s");
  // Each statement has its own time: the next one runs in full.
  EXPECT_EQ(changesOf(engine.run("INSERT INTO t VALUES (1), (2)")), 2u);
}

TEST(SqlEngine, RefusesStatementsThatOpenAnotherDatabaseFile) {
  ScratchDir scratch;
  SqlEngine engine(scratch.path() + "/own.db");
  engine.run("CREATE TABLE t (x); INSERT INTO t VALUES (1)");
  const std::string elsewhere = scratch.path() + "/other.db";
  const std::string refused[] = {
      "ATTACH '" + elsewhere + "' AS other",
      "ATTACH '" + scratch.path() + "/' || 'other.db' AS other",
      "VACUUM INTO '" + elsewhere + "'",
      "VACUUM main INTO '" + elsewhere + "'",
  };
  for (const std::string& sql : refused) {
    const SqlFailure failure = failureOf(engine.run(sql));
    EXPECT_EQ(failure.code, static_cast<std::uint32_t>(SQLITE_AUTH)) << sql;
    EXPECT_EQ(failure.message, "not authorized: the server opens no database file but its own")
        << sql;
  }
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"own.db"});
  // A plain VACUUM attaches a nameless database of its own; it stays allowed.
  EXPECT_EQ(changesOf(engine.run("VACUUM")), 0u);
  EXPECT_EQ(rowsOf(engine.run("SELECT x FROM t")).rowCount, 1u);
}

TEST(SqlEngine, NowIsTheCurrentUtcTime) {
  SqlEngine engine("");
  const std::string before = utcNowText();
  const ResultRows rows = rowsOf(engine.run("SELECT NOW(), now()"));
  const std::string after = utcNowText();
  ASSERT_EQ(rows.encodedRows.size(), 2 * (1 + 4 + 19u));
  const std::string first(rows.encodedRows.begin() + 5, rows.encodedRows.begin() + 24);
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
      << first;
  // The text sorts as the time does, so it lies between the two readings.
  EXPECT_LE(before, first);
  EXPECT_LE(first, after);
  EXPECT_TRUE(std::regex_match(before, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

}  // namespace
}  // namespace vusk
