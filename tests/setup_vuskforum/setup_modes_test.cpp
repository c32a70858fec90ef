// --dev, --test and --blank against the stand-in server on 9472.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "setup_fixture.h"

namespace vusk::test {
namespace {

// Compared as a whole vector, so the order counts and one extra index or table fails the test. No
// full-text table is listed, in line with the "FTS tables skipped" message the runs print.
const std::vector<std::string> kForumSchema = {
    "index PersonStatusIdx", "index PostByAuthorIdx", "index ThreadNameIx", "index UserNameIx",
    "table category",        "table person",          "table post",         "table postLike",
    "table postRevision",    "table report",          "table session",      "table thread",
};

// Columns are id, name, description and color, in the order categories() selects them. Id 0 must
// stay first, because the blank test takes front() as the one category it expects.
const std::vector<Row> kAllCategories = {
    {"0", "Unsorted", "No category has been chosen yet.", "000000"},
    {"1", "Libraries", "Libraries and library development", "0198E1"},
    {"2", "Announcements", "Announcements by Vusk core devs", "FFEB3B"},
    {"3", "Fun", "Posts that are just for fun", "00897B"},
    {"4", "Potential Issues", "Potential Vusk compiler issues", "E53935"},
};

// Columns are id, name, email and usrStatus, as accounts() selects them. The --dev and --test runs
// must both give these rows; they differ in the passwords, which expectPasswords checks.
const std::vector<Row> kDevAccounts = {
    {"1", "admin", "admin@localhost.local", "Admin"},
    {"2", "autospammer", "autospammer@localhost.local", "AutoSpammer"},
    {"3", "spammer", "spammer@localhost.local", "Spammer"},
    {"4", "moderated", "moderated@localhost.local", "Moderated"},
    {"5", "troll", "troll@localhost.local", "Troll"},
    {"6", "banned", "banned@localhost.local", "Banned"},
    {"7", "emailunconfirmed", "emailunconfirmed@localhost.local", "EmailUnconfirmed"},
    {"8", "user", "user@localhost.local", "User"},
    {"9", "moderator", "moderator@localhost.local", "Moderator"},
};

// Builds the expected forum.json byte for byte: two-space indent, name used for both "name" and
// "title", and no line end after the closing brace. The arguments go in without JSON escaping, so
// they must hold no quote or backslash.
std::string devForumJson(const std::string& name, const std::string& dbPath) {
  return "{\n"
         "  \"name\": \"" +
         name +
         "\",\n"
         "  \"title\": \"" +
         name +
         "\",\n"
         "  \"hostname\": \"localhost\",\n"
         "  \"recaptchaSiteKey\": \"\",\n"
         "  \"recaptchaSecretKey\": \"\",\n"
         "  \"smtpAddress\": \"\",\n"
         "  \"smtpUser\": \"\",\n"
         "  \"smtpPassword\": \"\",\n"
         "  \"smtpFromAddr\": \"\",\n"
         "  \"smtpTls\": false,\n"
         "  \"isDev\": true,\n"
         "  \"dbPath\": \"" +
         dbPath +
         "\"\n"
         "}";
}

// ORDER BY id fixes the row order, which the comparison with a whole vector needs. The ids come
// back as text, hence "0" and not 0 in the tables above.
std::vector<Row> categories() {
  return serverRows("SELECT id, name, description, color FROM category ORDER BY id");
}
std::vector<Row> accounts() {
  return serverRows("SELECT id, name, email, usrStatus FROM person ORDER BY id");
}

// Checks every stored account against its expected password.
void expectPasswords(const std::string& adminPassword, const std::string& rankPassword) {
  // Checks only the shape, such as 2001-02-03 04:05:06, since the value depends on when the test
  // runs.
  const std::regex serverTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  // With no rows this loop checks nothing, so callers also compare accounts() to prove that the
  // rows exist. The column numbers below follow this SELECT: 1 is the salt, 2 the hash, 3 to 5 the
  // times, 6 and 7 the flags.
  for (const Row& row :
       serverRows("SELECT name, salt, password, creation, lastOnline, previousVisitAt, "
                  "isDeleted, needsPasswordReset FROM person")) {
    const std::string& password = row.at(0) == "admin" ? adminPassword : rankPassword;
    EXPECT_LE(row.at(1).size(), 128u);
    // These seven characters are the bcrypt version 2a and cost 8, so a changed cost fails here
    // even though the password would still match.
    EXPECT_EQ(row.at(2).substr(0, 7), "$2a$08$");
    EXPECT_TRUE(passwordMatches(password, row.at(1), row.at(2))) << row.at(0);
    for (int column = 3; column <= 5; ++column) {
      EXPECT_TRUE(std::regex_match(row.at(column), serverTime)) << row.at(column);
      // The epoch has the right shape and would pass the pattern, so a time left at zero needs
      // this check of its own.
      EXPECT_NE(row.at(column), "1970-01-01 00:00:00");
    }
    EXPECT_EQ(row.at(6), "0");
    EXPECT_EQ(row.at(7), "0");
  }
}

TEST(SetupModesTest, DevCreatesTheConfigTheSchemaAndNineAccounts) {
  StandinProcess server;
  ScratchDir dir;
  writeFile(dir / "vuskforum-dev.db", "an old local database");

  const ProgramRun run = runSetup({"--dev"}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  // The old local file goes without a message.
  EXPECT_EQ(run.standardOutput,
            "Initialising vuskforum for development...\n"
            "FTS tables skipped (QuelmDB does not support fts4)\n");
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(readFile(dir / "forum.json"), devForumJson("Development Forum", "vuskforum-dev.db"));
  // The exact list shows two things: the old database file is gone, and no new local one took its
  // place.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"forum.json"});

  EXPECT_EQ(serverSchema(), kForumSchema);
  EXPECT_EQ(categories(), kAllCategories);
  EXPECT_EQ(accounts(), kDevAccounts);
  expectPasswords("qevor", "qevor");
}

TEST(SetupModesTest, TestIsADevelopmentForumWithPasswordsFromTheEnvironment) {
  StandinProcess server;
  ScratchDir dir;
  // The apostrophe and the question mark both have a meaning in SQL text, as the end of a literal
  // and as a placeholder. The hash matches at the end only if the password reaches it unchanged.
  const std::string adminPassword = "it's a ?secret";

  // The first argument decides: --test ahead of --blank gives the test forum with all its
  // accounts. The user password variable is set but empty, and that counts as a password: the
  // eight other accounts must match the empty string, not the default.
  const ProgramRun run = runSetup(
      {"--test", "--blank"}, dir, "",
      {{"VUSKFORUM_DEV_ADMIN_PASSWORD", adminPassword}, {"VUSKFORUM_DEV_USER_PASSWORD", ""}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  EXPECT_EQ(run.standardOutput,
            "Initialising vuskforum for testing...\n"
            "FTS tables skipped (QuelmDB does not support fts4)\n");
  EXPECT_EQ(readFile(dir / "forum.json"), devForumJson("Test Forum", "vuskforum-test.db"));
  EXPECT_EQ(categories(), kAllCategories);
  EXPECT_EQ(accounts(), kDevAccounts);
  expectPasswords(adminPassword, "");
}

// The arguments are the other way round from a plain dev run: --blank comes first, so the --dev
// behind it writes no config and adds no accounts.
TEST(SetupModesTest, BlankMovesTheOldFileAsideAndCreatesNoAccount) {
  StandinProcess server;
  ScratchDir dir;
  writeFile(dir / "forum.json", "not touched");
  writeFile(dir / "vuskforum-blank.db", "old blank");

  const ProgramRun run = runSetup({"--blank", "--dev"}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  const std::string path = dir / "vuskforum-blank.db";
  // The suffix of the moved file is a number the test can't know, so the output is matched as a
  // pattern. Dots and parentheses of the fixed text are escaped to stand for themselves.
  const std::regex expected("Initialising blank DB\\.\\.\\.\n" + path +
                            " already exists\\. Moving to " + path +
                            "\\.[0-9]+\n"
                            "FTS tables skipped \\(QuelmDB does not support fts4\\)\n");
  EXPECT_TRUE(std::regex_match(run.standardOutput, expected)) << run.standardOutput;

  EXPECT_EQ(readFile(dir / "forum.json"), "not touched");
  const std::vector<std::string> names = dir.names();
  // Stops here on a wrong count, because at(0) and at(1) would throw. Two names also mean that no
  // new local database file was created.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.at(0), "forum.json");
  // 19 is the length of "vuskforum-blank.db." with its last dot; the digits after it are left
  // open.
  EXPECT_EQ(names.at(1).substr(0, 19), "vuskforum-blank.db.");
  EXPECT_EQ(readFile(dir / names.at(1)), "old blank");

  EXPECT_EQ(serverSchema(), kForumSchema);
  // A blank database still gets category 0, the one for posts without a chosen category.
  EXPECT_EQ(categories(), std::vector<Row>{kAllCategories.front()});
  EXPECT_EQ(accounts(), std::vector<Row>{});
}

TEST(SetupModesTest, ASecondDevRunStopsAtTheServersErrorAndKeepsTheFirst) {
  StandinProcess server;
  ScratchDir first;
  // Fatal on failure, since the second run can only collide with tables that this one created.
  ASSERT_EQ(runSetup({"--dev"}, first).exitCode, 0);

  // A fresh directory leaves the server as the only thing the two runs share, so the error must
  // come from there.
  ScratchDir second;
  const ProgramRun run = runSetup({"--dev"}, second);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardOutput, "Initialising vuskforum for development...\n");
  // The error number is left open, while the message and the exception name are fixed.
  EXPECT_TRUE(std::regex_match(
      run.standardError,
      std::regex(
          R"(Error: unhandled exception: Error [0-9]+: table category already exists \[IOError\]\n)")))
      << run.standardError;
  // The config step came first and stays.
  EXPECT_EQ(readFile(second / "forum.json"), devForumJson("Development Forum", "vuskforum-dev.db"));

  // The failed run must leave the schema and the rows exactly as the first run made them.
  EXPECT_EQ(serverSchema(), kForumSchema);
  EXPECT_EQ(categories(), kAllCategories);
  EXPECT_EQ(accounts(), kDevAccounts);
}

TEST(SetupModesTest, AConfigThatCannotBeWrittenStopsBeforeTheDatabase) {
  StandinProcess server;
  ScratchDir dir;
  // A directory under the config's name makes opening it for writing fail, even for root, whom
  // file permissions would not stop.
  std::filesystem::create_directory(dir / "forum.json");

  const ProgramRun run = runSetup({"--dev"}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardOutput, "Initialising vuskforum for development...\n");
  EXPECT_EQ(run.standardError,
            "Error: unhandled exception: cannot open: " + (dir / "forum.json") + " [IOError]\n");
  // An empty schema proves that the config is written before the first table is created.
  EXPECT_EQ(serverSchema(), std::vector<std::string>{});
}

TEST(SetupModesTest, WithoutAServerTheLocalFileStepHasRunAndTheOpenFails) {
  // No server: the port lock keeps every other server of the suite away,
  // and this fails the test, before the run, when another one listens.
  FreeTestPort nobody(kStandinTestPort);
  ScratchDir dir;
  writeFile(dir / "vuskforum-test.db", "old");

  const ProgramRun run = runSetup({"--test"}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardOutput, "Initialising vuskforum for testing...\n");
  // The system's wording is left open; only a single line ending in the exception name is
  // required.
  EXPECT_TRUE(std::regex_match(run.standardError,
                               std::regex(R"(Error: unhandled exception: [^\n]+ \[OSError\]\n)")))
      << run.standardError;
  // The old database is gone and the config is there, so both steps come before the connection is
  // tried.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"forum.json"});
}

}  // namespace
}  // namespace vusk::test
