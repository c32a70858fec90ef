// The program itself, which always dials 127.0.0.1:9472.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/free_test_port.h"
#include "support/standin_process.h"

namespace vusk {
namespace {

using namespace vusk::test;

ProgramRun runCheck() { return runProgram({.program = QUELMDB_ADAPTER_CHECK_PATH}); }

TEST(AdapterCheckProgramTest, PrintsFourLinesThenStopsAtTheTableOnASecondRun) {
  StandinProcess server;

  const ProgramRun first = runCheck();
  EXPECT_EQ(first.exitCode, 0) << first.standardError;
  EXPECT_EQ(first.standardOutput,
            "All rows: @[@[\"1\", \"hello\"], @[\"2\", \"world\"]]\n"
            "Row 1: @[\"1\", \"hello\"]\n"
            "Value: world\n"
            "Count: 2\n");
  EXPECT_EQ(first.standardError, "");

  // The table is left behind, so the CREATE of the second run is refused.
  const ProgramRun second = runCheck();
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.standardOutput, "");
  EXPECT_TRUE(std::regex_match(
      second.standardError,
      std::regex(
          R"(Error: unhandled exception: Error [0-9]+: [^\n]*test_adapter[^\n]* \[IOError\]\n)")))
      << second.standardError;
}

TEST(AdapterCheckProgramTest, ReportsARefusedConnection) {
  // Nothing listens: the port lock keeps every server of the suite away,
  // and this fails the test, before the run, when another one listens.
  FreeTestPort nobody(kStandinTestPort);
  const ProgramRun run = runCheck();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_TRUE(std::regex_match(run.standardError,
                               std::regex(R"(Error: unhandled exception: [^\n]+ \[OSError\]\n)")))
      << run.standardError;
}

TEST(AdapterCheckProgramTest, IgnoresItsArguments) {
  StandinProcess server;
  const ProgramRun run =
      runProgram({.program = QUELMDB_ADAPTER_CHECK_PATH, .arguments = {"--help", "x"}});
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  EXPECT_EQ(run.standardOutput.substr(0, 10), "All rows: ");
}

}  // namespace
}  // namespace vusk
