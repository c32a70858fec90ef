// Runs of setup_vuskforum in scratch directories, and what they leave on
// the stand-in server and on disk.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quelmdb_sqlite/quelmdb_sqlite.h"
#include "support/free_test_port.h"
#include "support/standin_process.h"

namespace vusk::test {

// A new empty directory, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Returns the path of name inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Returns the names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// Returns the bytes of the file; fails the test when it cannot be read.
std::string readFile(const std::string& path);
// Creates or replaces the file with the bytes.
void writeFile(const std::string& path, const std::string& bytes);

// Runs setup_vuskforum with the arguments in dir, standard input given.
ProgramRun runSetup(const std::vector<std::string>& arguments, const ScratchDir& dir,
                    const std::string& standardInput = "",
                    std::vector<std::pair<std::string, std::string>> environment = {});

// Returns the rows of a statement run on the forum database at 127.0.0.1:9472.
std::vector<Row> serverRows(const std::string& statement);

// Returns the tables and indexes on the server as "table name" / "index name", sorted.
std::vector<std::string> serverSchema();

// Returns whether stored is the stored password form of password with salt.
bool passwordMatches(const std::string& password, const std::string& salt, const std::string& stored);

}  // namespace vusk::test
