// The command line without a mode: the usage text and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_fixture.h"

namespace vusk::test {
namespace {

TEST(SetupUsageTest, AnythingButAnExactModePrintsTheUsage) {
  const std::string usage =
      "Usage: setup_vuskforum opts\n"
      "\n"
      "Options:\n"
      "  --setup         Performs first time setup for end users.\n"
      "\n"
      "Development options:\n"
      "  --dev           Creates a new development DB and config.\n"
      "  --test          Creates a new test DB and config.\n"
      "  --blank         Creates a new blank DB.\n"
      "  \n";
  // Guards the expected text itself, for example against an editor trimming the two blanks on its
  // last line.
  ASSERT_EQ(usage.size(), 275u);
  // Near misses of a mode: wrong capitals, one dash, a trailing blank, a value, a longer word. In
  // the last one the valid --dev comes second and must not count.
  const std::vector<std::vector<std::string>> commandLines = {
      {},   {"--DEV"},   {"-dev"},     {"--dev "},       {"--"},
      {""}, {"--dev=x"}, {"--setupx"}, {"dev", "--dev"},
  };
  for (const std::vector<std::string>& arguments : commandLines) {
    // front() on an empty vector is undefined, so the case without arguments gets its own label.
    const std::string shown = arguments.empty() ? "(none)" : "\"" + arguments.front() + "\"";
    // A new directory for each command line, so that a file left by one can't be blamed on the
    // next.
    ScratchDir dir;
    const ProgramRun run = runSetup(arguments, dir, "answer\n");
    EXPECT_EQ(run.exitCode, 1) << shown;
    EXPECT_EQ(run.standardError, usage) << shown;
    EXPECT_EQ(run.standardOutput, "") << shown;
    EXPECT_EQ(dir.names(), std::vector<std::string>{}) << shown;
  }
}

}  // namespace
}  // namespace vusk::test
