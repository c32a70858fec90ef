// A connection to the server and the statements sent over it: open from a
// connection text, all rows / first row / first value, close.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_sqlite/statement_text.h"

namespace vusk {

// One result row: one text per column, in column order.
using Row = std::vector<std::string>;

// A connection handle. `connected` is set only by open and cleared only
// by close; statements test this mark, never the client's own flag.
class DbConn {
 public:
  explicit DbConn(SyncClientRef c) : client(std::move(c)) {}
  SyncClientRef client;
  bool connected = false;
};
using DbConnRef = std::shared_ptr<DbConn>;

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

}  // namespace vusk
