// SQL-connection operations over the blocking wire client: open from a
// connection text, statements with "?" placeholders replaced by quoted
// SQL literals, all rows / first row / first value, close. The adapter
// holds no SQL engine: every statement is one request to the server.
//
// The adapter catches and wraps nothing: errors of the client reach the
// caller with their own type and message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "quelmdb_client/quelmdb_client.h"

namespace vusk {

// The adapter's own error: more "?" than arguments, or a connection that
// is not open. Not an IOError.
VUSK_ERROR_TYPE(DbError, CatchableError);

// The text of one statement; each "?" byte in it is a placeholder.
struct SqlQuery {
  std::string text;
};

// One result row: one text per column, in column order.
using Row = std::vector<std::string>;
// The argument texts of a statement, used in order.
using Args = std::vector<std::string>;

// A connection handle. `connected` is set only by open and cleared only
// by close; statements test this mark, never the client's own flag.
class DbConn {
 public:
  explicit DbConn(SyncClientRef c) : client(std::move(c)) {}
  SyncClientRef client;
  bool connected = false;
};
using DbConnRef = std::shared_ptr<DbConn>;

// The message of the DbError raised when a "?" has no argument left
// (80 characters: the two backslashes belong to the message).
inline constexpr std::string_view kPlaceholderMessage =
    "The number of \\\"?\\\" given exceeds the number of parameters present in the query.";
// The message of the DbError raised by a statement after close.
inline constexpr std::string_view kNotConnectedMessage = "Database not connected";

// Returns defaultConfig() with host and port taken from the connection
// text ("host:port[:ignored...]", "host" alone, or "" for the defaults)
// and database, user and password replaced by the given texts, even when
// empty. Raises ValueError (parseInteger's) for a port that is no integer.
ClientConfig connectionConfig(std::string_view connection, std::string_view user,
                              std::string_view password, std::string_view database);

// Returns a DbConn marked connected to the server that connectionConfig
// names. A bad port raises ValueError before any socket is made; the
// client's errors of socket creation and connect pass unchanged.
DbConnRef open(std::string_view connection, std::string_view user, std::string_view password,
               std::string_view database);

// Returns an SqlQuery holding a copy of text.
SqlQuery sql(std::string_view text);

// Runs the statement and drops its answer. DbError "Database not
// connected" after close (tested first), the placeholder DbError before
// anything is sent; the client's errors unchanged.
void exec(DbConn& db, const SqlQuery& query, const Args& args = {});
// Returns every row of the answer in order; empty when it is no result
// set. Errors as exec.
std::vector<Row> getAllRows(DbConn& db, const SqlQuery& query, const Args& args = {});
// Returns the first row, or one empty text per column when there is none
// (so the empty Row for an answer that is no result set). Errors as exec.
Row getRow(DbConn& db, const SqlQuery& query, const Args& args = {});
// Returns the first text of getRow, or the empty text. Errors as exec.
std::string getValue(DbConn& db, const SqlQuery& query, const Args& args = {});
// Closes the client of a DbConn marked connected (one close message) and
// clears the mark; does nothing otherwise. The client's errors pass
// unchanged and leave the mark set.
void close(DbConn& db);

// Returns text between single quotes, each inner single quote doubled.
std::string dbQuote(std::string_view text);
// Returns the statement text with each "?" replaced by dbQuote of the next
// argument; unused arguments are ignored. Raises the placeholder DbError
// when a "?" is met after the last argument.
std::string dbFormat(const SqlQuery& query, const Args& args);
// Raises a new DbError carrying message.
[[noreturn]] void dbError(std::string message);

// Returns the signed 64-bit value of text: optional sign, digits each
// optionally followed by "_", all of the text. ValueError "invalid
// integer: <text>", or "Parsed integer outside of valid range" (which wins
// when the digits overflow, whatever follows them).
std::int64_t parseInteger(std::string_view text);

// Returns the next free row id of a table: one more than the value of
// "SELECT max(id) FROM <table>" sent through the connection's client, or
// 1 when no row or no readable integer comes back. The query's errors
// pass unchanged; ValueError when the largest id is already 2^63 - 1.
std::int64_t nextId(DbConn& db, std::string_view table);

}  // namespace vusk
