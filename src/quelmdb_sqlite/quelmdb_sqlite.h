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

struct SqlQuery {
  std::string text;
};

using Row = std::vector<std::string>;
using Args = std::vector<std::string>;

class DbConn {
 public:
  explicit DbConn(SyncClientRef c) : client(std::move(c)) {}
  SyncClientRef client;
  bool connected = false;
};
using DbConnRef = std::shared_ptr<DbConn>;

// "host:port[:ignored]", "host" alone, or "" for the defaults. A port
// that breaks the integer rules raises ValueError before any socket is
// made. user, password and database are stored, never sent.
DbConnRef open(std::string_view connection, std::string_view user, std::string_view password,
               std::string_view database);

SqlQuery sql(std::string_view text);

void exec(DbConn& db, const SqlQuery& query, const Args& args = {});
std::vector<Row> getAllRows(DbConn& db, const SqlQuery& query, const Args& args = {});
// The first row, or one empty text per column when there is none.
Row getRow(DbConn& db, const SqlQuery& query, const Args& args = {});
// The first text of getRow, or the empty text.
std::string getValue(DbConn& db, const SqlQuery& query, const Args& args = {});
void close(DbConn& db);

std::string dbQuote(std::string_view text);
std::string dbFormat(const SqlQuery& query, const Args& args);
[[noreturn]] void dbError(std::string message);

// The signed 64-bit integer rules shared by the port text and nextId:
// optional sign, digits each optionally followed by "_", all of the text.
// ValueError "invalid integer: <text>", or "Parsed integer outside of
// valid range" (which wins when the digits overflow).
std::int64_t parseInteger(std::string_view text);

// The next free row id of a table: "SELECT max(id) FROM <table>" through
// the connection's client; 1 when no readable value comes back.
std::int64_t nextId(DbConn& db, std::string_view table);

}  // namespace vusk
