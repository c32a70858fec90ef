/*
 * Runs the setup program in a scratch directory and reads back what it left on the server, over a
 * new connection for each query. passwordMatches recomputes a stored password independently of the
 * program's own hashing code.
 */
#include "setup_fixture.h"

#include <crypt.h>

#include <memory>

#include "auth/auth.h"

namespace vusk::test {

ProgramRun runSetup(const std::vector<std::string>& arguments, const ScratchDir& dir,
                    const std::string& standardInput,
                    std::vector<std::pair<std::string, std::string>> environment) {
  return runProgram({.program = SETUP_VUSKFORUM_PATH,
                     .arguments = arguments,
                     .workingDirectory = dir.path(),
                     .environment = std::move(environment),
                     .standardInput = standardInput});
}

std::vector<Row> serverRows(const std::string& statement) {
  const DbConnRef db = open("127.0.0.1:9472", "", "", "vuskforum");
  std::vector<Row> rows = getAllRows(*db, sql(statement));
  close(*db);
  return rows;
}

std::vector<std::string> serverSchema() {
  std::vector<std::string> schema;
  for (const Row& row : serverRows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE "
                                   "'sqlite_%' ORDER BY type, name")) {
    schema.push_back(row.at(0) + " " + row.at(1));
  }
  return schema;
}

bool passwordMatches(const std::string& password, const std::string& salt,
                     const std::string& stored) {
  // The password is hashed with MD5, joined to the salt and hashed again; bcrypt gets that text,
  // not the password.
  const std::string key = md5Hex(salt + md5Hex(password));
  auto data = std::make_unique<crypt_data>();
  // The stored hash also serves as the setting, since its beginning holds the method, cost and
  // salt. A failure gives null.
  const char* hash = crypt_rn(key.c_str(), stored.c_str(), data.get(), sizeof(crypt_data));
  return hash != nullptr && stored == hash;
}

}  // namespace vusk::test
