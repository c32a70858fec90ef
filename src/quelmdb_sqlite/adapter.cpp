#include "quelmdb_sqlite/quelmdb_sqlite.h"

namespace vusk {

namespace {

// The one road of every statement: mark test first, then substitution,
// then exactly one request.
QueryResult runStatement(DbConn& db, const SqlQuery& query, const Args& args) {
  if (!db.connected) dbError(std::string(kNotConnectedMessage));
  const std::string text = dbFormat(query, args);
  return vusk::query(*db.client, text);
}

}  // namespace

DbConnRef open(std::string_view connection, std::string_view user, std::string_view password,
               std::string_view database) {
  // The port is read before any client or socket exists.
  const ClientConfig config = connectionConfig(connection, user, password, database);
  auto db = std::make_shared<DbConn>(newSyncClient(config));
  vusk::connect(*db->client);
  db->connected = true;
  return db;
}

void exec(DbConn& db, const SqlQuery& query, const Args& args) { runStatement(db, query, args); }

std::vector<Row> getAllRows(DbConn& db, const SqlQuery& query, const Args& args) {
  return runStatement(db, query, args).rows;
}

Row getRow(DbConn& db, const SqlQuery& query, const Args& args) {
  QueryResult result = runStatement(db, query, args);
  if (!result.rows.empty()) return std::move(result.rows.front());
  return Row(result.columns.size());
}

std::string getValue(DbConn& db, const SqlQuery& query, const Args& args) {
  Row row = getRow(db, query, args);
  if (row.empty()) return {};
  return std::move(row.front());
}

void close(DbConn& db) {
  if (!db.connected) return;
  vusk::close(*db.client);
  db.connected = false;
}

}  // namespace vusk
