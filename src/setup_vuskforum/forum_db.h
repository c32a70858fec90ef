// The forum's database on the server: schema, default rows and accounts.
#pragma once

#include <string>
#include <string_view>

#include "frontend/user.h"
#include "quelmdb_sqlite/quelmdb_sqlite.h"

namespace vusk {

// An account to create; the password in plain text.
struct UserAccount {
  std::string username;
  std::string password;
  std::string email;
};

// The server and database of the forum.
inline constexpr std::string_view kForumServer = "127.0.0.1:9472";
inline constexpr std::string_view kForumDatabase = "vuskforum";

// Printed once the schema is in place.
inline constexpr std::string_view kFtsSkippedLine =
    "FTS tables skipped (QuelmDB does not support fts4)";

// Clears the local file dbFileName in the current directory (moved aside
// with backup() unless the name holds "-dev" or "-test", then removed),
// then creates the forum on the server through one connection: schema,
// category 0, the administrator when admin.username is not empty, and in
// development and test runs the eight rank accounts (password
// rankPassword) and categories 1 to 4. Every error passes to the caller;
// what was sent before it stays on the server.
void initialiseDb(const UserAccount& admin, std::string_view dbFileName,
                  std::string_view rankPassword);

// Sends the schema, default rows and accounts of initialiseDb over db.
// REQUIRES: db is open.
void createForumDb(DbConn& db, const UserAccount& admin, bool devOrTestRun,
                   std::string_view rankPassword);

// Returns whether a database file name marks a development or test run:
// it holds "-dev" or "-test", case-sensitively.
bool isDevOrTestFileName(std::string_view dbFileName);

// Inserts one person row for the account: a new salt, the stored password
// form, the next free id, the rank's name and the server's NOW().
// REQUIRES: user.username is not empty (AssertionDefect otherwise).
void createUser(DbConn& db, const UserAccount& user, UserRank rank);

}  // namespace vusk
