// Runs of setup_vuskforum in scratch directories, and what they leave on
// the stand-in server and on disk.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quelmdb_sqlite/quelmdb_sqlite.h"
#include "support/free_test_port.h"
#include "support/scratch_dir.h"
#include "support/standin_process.h"

namespace vusk::test {

// Runs setup_vuskforum with the arguments in dir, standard input given.
ProgramRun runSetup(const std::vector<std::string>& arguments, const ScratchDir& dir,
                    const std::string& standardInput = "",
                    std::vector<std::pair<std::string, std::string>> environment = {});

// Returns the rows of a statement run on the forum database at 127.0.0.1:9472.
std::vector<Row> serverRows(const std::string& statement);

// Returns the tables and indexes on the server as "table name" / "index name", sorted.
std::vector<std::string> serverSchema();

// Returns whether stored is the stored password form of password with salt.
bool passwordMatches(const std::string& password, const std::string& salt,
                     const std::string& stored);

}  // namespace vusk::test
