/*
 * Clears the local database file, then builds the forum on the server over a single connection.
 * The schema comes in two halves with the accounts between them. The file name alone decides
 * whether the run is a development or test run, which governs both the backup and the extra
 * accounts and categories.
 */
#include "setup_vuskforum/forum_db.h"

#include <string>

#include "auth/auth.h"
#include "common/console.h"
#include "common/errors.h"
#include "setup_vuskforum/backup.h"
#include "setup_vuskforum/file_system.h"
#include "setup_vuskforum/forum_schema.h"
#include "setup_vuskforum/tool_settings.h"

namespace vusk {
namespace {

// The six placeholders take id to usrStatus in column order; createUser must list its values in
// that same order.
constexpr std::string_view kInsertPerson =
    "INSERT INTO person(id, name, password, email, salt, usrStatus, creation, lastOnline, "
    "previousVisitAt)\n"
    "VALUES (?, ?, ?, ?, ?, ?, NOW(), NOW(), NOW())";

// Equals the varbin(128) of person.salt in the schema; change both together.
constexpr std::size_t kSaltBytes = 128;

// Every rank below Admin, in ascending order.
constexpr UserRank kRankAccounts[] = {
    UserRank::AutoSpammer, UserRank::Spammer,          UserRank::Moderated, UserRank::Troll,
    UserRank::Banned,      UserRank::EmailUnconfirmed, UserRank::User,      UserRank::Moderator,
};

// Leaves bytes outside A to Z alone, whatever the locale: "Moderator" becomes "moderator".
std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

void execAll(DbConn& db, const std::vector<std::string>& statements) {
  for (const std::string& statement : statements) exec(db, sql(statement));
}

}  // namespace

bool isDevOrTestFileName(std::string_view dbFileName) {
  return dbFileName.find("-test") != std::string_view::npos ||
         dbFileName.find("-dev") != std::string_view::npos;
}

void createUser(DbConn& db, const UserAccount& user, UserRank rank) {
  check(!user.username.empty(), "user.username.len != 0");
  const std::string salt = makeSalt(kSaltBytes);
  const std::string storedPassword = makePassword(user.password, salt);
  const std::int64_t id = nextId(db, "person");
  exec(db, sql(kInsertPerson),
       {std::to_string(id), user.username, storedPassword, user.email, salt,
        std::string(rankName(rank))});
}

void createForumDb(DbConn& db, const UserAccount& admin, bool devOrTestRun,
                   std::string_view rankPassword) {
  // Creates the person table, which the inserts of createUser need.
  execAll(db, schemaBeforeAccounts());
  if (!admin.username.empty()) createUser(db, admin, UserRank::Admin);
  if (devOrTestRun) {
    for (const UserRank rank : kRankAccounts) {
      const std::string username = asciiLower(rankName(rank));
      createUser(db, UserAccount{username, std::string(rankPassword), localMailAddress(username)},
                 rank);
    }
    exec(db, sql(devCategoriesStatement()));
  }
  execAll(db, schemaAfterAccounts());
}

void initialiseDb(const UserAccount& admin, std::string_view dbFileName,
                  std::string_view rankPassword) {
  const std::string path = joinPath(currentDir(), dbFileName);
  const bool devOrTestRun = isDevOrTestFileName(dbFileName);
  // Must come before the removal, which would otherwise delete the only copy: "vuskforum.db" is
  // backed up, "vuskforum-dev.db" is not.
  if (!devOrTestRun) backup(path);
  removeIfPresent(path);

  // The server and database are constants, so dbFileName has no influence on which database is
  // filled.
  const DbConnRef db = open(kForumServer, "", "", kForumDatabase);
  createForumDb(*db, admin, devOrTestRun, rankPassword);
  printLine(kFtsSkippedLine);
  close(*db);
}

}  // namespace vusk
