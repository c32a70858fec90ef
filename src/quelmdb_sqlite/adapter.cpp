#include "quelmdb_sqlite/adapter.h"

#include "quelmdb_sqlite/integer_parse.h"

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

ClientConfig connectionConfig(std::string_view connection, std::string_view user,
                              std::string_view password, std::string_view database) {
  ClientConfig config = defaultConfig();
  const std::size_t firstColon = connection.find(':');
  if (firstColon != std::string_view::npos) {
    config.host = std::string(connection.substr(0, firstColon));
    // The port is the text up to the next colon or the end; whatever
    // follows a second colon is never looked at.
    const std::string_view rest = connection.substr(firstColon + 1);
    config.port = parseInteger(rest.substr(0, rest.find(':')));
  } else if (!connection.empty()) {
    config.host = std::string(connection);
  }
  // Always replaced, so the defaults survive only when the caller passes them.
  config.database = std::string(database);
  config.user = std::string(user);
  config.password = std::string(password);
  return config;
}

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
