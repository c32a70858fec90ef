// The end-to-end fixture and the server binary's command line.
#include "support/standin_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/errors.h"
#include "support/free_test_port.h"
#include "support/scratch_dir.h"
#include "wire_connection.h"

namespace vusk {
namespace {

using namespace vusk::test;

// A port that this test listens on, so that nobody else can.
class TakenPort {
 public:
  // Binds to port 0, so the kernel picks a free port. SO_REUSEADDR has an effect on the bind only
  // if it is set before it, and the test for TIME_WAIT below depends on that.
  explicit TakenPort(in_addr_t listenAddress = INADDR_LOOPBACK, bool reuseAddress = false) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuseAddress) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(listenAddress);
    socklen_t size = sizeof address;
    // Each call runs only if the ones before it succeeded, so errno belongs to the step that
    // failed. getsockname comes last because it reads back the port that the kernel chose.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 1) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size)) {
      raiseOSError(errno);
    }
    port_ = ntohs(address.sin_port);
  }
  // Closing the listener gives the port up, so the object has to outlive the code that should find
  // the port taken.
  ~TakenPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  // Returns the server side of the next connection.
  int accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(RunProgram, PassesArgumentsDirectoryEnvironmentAndInputAndCapturesBothStreams) {
  ScratchDir scratch;
  // The "sh" after the script becomes $0, which makes "one argument" $1; its space shows that
  // arguments are not split again. cat copies the input to standard error, so one run covers both
  // streams.
  const ProgramRun run = runProgram({
      .program = "/bin/sh",
      .arguments = {"-c", "pwd; printf '%s|%s' \"$1\" \"$STANDIN_PROBE\"; cat >&2; exit 3", "sh",
                    "one argument"},
      .workingDirectory = scratch.path(),
      .environment = {{"STANDIN_PROBE", "set"}, {"PATH", "/usr/bin:/bin"}},
      .standardInput = "line 1\nline 2\n",
  });
  EXPECT_EQ(run.standardOutput, scratch.path() + "\none argument|set");
  EXPECT_EQ(run.standardError, "line 1\nline 2\n");
  EXPECT_EQ(run.exitCode, 3);
}

TEST(RunProgram, MovesLargeInputAndOutputWithoutDeadlock) {
  // 1 << 20 is 1048576 bytes, more than a Linux pipe holds by default. cat stops reading once its
  // output pipe is full, so the runner must read while it still has input to write.
  const std::string megabyte(1 << 20, 'q');
  const ProgramRun echoed = runProgram({.program = "/bin/cat", .standardInput = megabyte});
  EXPECT_EQ(echoed.standardOutput.size(), megabyte.size());
  EXPECT_EQ(echoed.exitCode, 0);
  // A child that never reads its input must not break the test with SIGPIPE.
  const ProgramRun ignoring = runProgram({.program = "/bin/true", .standardInput = megabyte});
  EXPECT_EQ(ignoring.exitCode, 0);
}

TEST(RunProgram, ReportsASignalAsItsExitCode) {
  const ProgramRun run = runProgram({.program = "/bin/sh", .arguments = {"-c", "kill -TERM $$"}});
  // This follows the shell's convention: SIGTERM is 15, so the expected code is 143.
  EXPECT_EQ(run.exitCode, 128 + SIGTERM);
}

TEST(RunProgram, KillsAChildThatOutlivesItsTimeLimit) {
  try {
    // exec replaces the shell with sleep, so no second process is left holding the output pipes
    // open after the kill.
    runProgram({.program = "/bin/sh",
                .arguments = {"-c", "echo waiting >&2; exec sleep 600"},
                .timeLimit = std::chrono::seconds(1)});
    FAIL() << "the time limit did not end the run";
  } catch (const IOError& failure) {
    // The message ends with what the child had written so far, and the final newline is echo's
    // own.
    EXPECT_EQ(failure.message(),
              "/bin/sh did not end within 1 s and was killed; its standard error: waiting\n");
  }
}

TEST(RunProgram, RefusesWhatCannotBeStarted) {
  EXPECT_THROW(runProgram({.program = "/nonexistent/program"}), OSError);
  // The program itself exists here, so it is the working directory that must cause the failure.
  EXPECT_THROW(runProgram({.program = "/bin/true", .workingDirectory = "/nonexistent/dir"}),
               OSError);
}

// Returns the errno of a connect to 127.0.0.1:port, 0 when it succeeds.
int connectFailure(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // errno is saved before the close, which could overwrite it.
  const int reason = result == 0 ? 0 : errno;
  ::close(fd);
  return reason;
}

TEST(FreeTestPort, FailsWithThePortMessageWhereSomethingListens) {
  // A listener on all addresses holds the port on the loopback address too, so both kinds must be
  // noticed.
  for (const in_addr_t listenAddress : {INADDR_LOOPBACK, INADDR_ANY}) {
    TakenPort taken(listenAddress);
    try {
      FreeTestPort nobody(taken.port());
      ADD_FAILURE() << "no failure beside a listener on " << listenAddress;
    } catch (const OSError& failure) {
      EXPECT_EQ(failure.message(), portInUseMessage(taken.port()));
      // Spelling the text out pins the wording, which the comparison with portInUseMessage alone
      // would not.
      EXPECT_EQ(failure.message(), "port " + std::to_string(taken.port()) +
                                       " is in use by another process: stop it before running "
                                       "these tests");
    }
  }
}

TEST(FreeTestPort, TakesAPortLeftInTimeWaitAndRefusesConnectionsToIt) {
  // A server that closes first leaves its side of the connection in
  // TIME_WAIT on its port for a minute: the case after many a test
  // server, which listens with SO_REUSEADDR as this one does.
  std::uint16_t port = 0;
  {
    // Linux lets a port in TIME_WAIT be bound again only if the old socket had SO_REUSEADDR set as
    // well as the new one, hence the true here.
    TakenPort server(INADDR_LOOPBACK, true);
    port = server.port();
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The served side is closed before the client below. In the opposite order TIME_WAIT would
    // fall on the client's own port and the test would prove nothing.
    const int served = server.accept();
    ASSERT_GE(served, 0);
    ::close(served);
    ::close(client);
  }
  {
    // Checks the setup first: a socket without SO_REUSEADDR must fail to bind. If it succeeded,
    // the port would simply be free and the success of FreeTestPort would say nothing about
    // TIME_WAIT.
    const int plain = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int bound = ::bind(plain, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(plain);
    ASSERT_NE(bound, 0) << "the closed connection is not in TIME_WAIT";
  }
  FreeTestPort nobody(port);
  // The object is still alive here, so this shows that it keeps the port without listening on it.
  EXPECT_EQ(connectFailure(port), ECONNREFUSED);
}

TEST(StandinProcess, StartsOnAFreePortAndServes) {
  StandinProcess server(0);
  // Port 0 asks for any free port, and port() must then give the real one, which the connection
  // below needs.
  ASSERT_NE(server.port(), 0);
  WireConnection connection(server.port());
  EXPECT_EQ(connection.query("SELECT 1 + 1").rows, (std::vector<std::vector<std::string>>{{"2"}}));
  // Comparing the whole output makes any further line fail the test, including one about the
  // connection or its query.
  EXPECT_EQ(server.serverOutput(), "listening on 127.0.0.1:" + std::to_string(server.port()) + "\n")
      << "one line at start, then quiet unless asked";
}

TEST(StandinProcess, StopsCleanlyEvenRightAfterItReportedReady) {
  // SIGTERM follows the port file at once here; the destructor fails the
  // test unless the server ends with exit code 0 each time.
  for (int round = 0; round < 10; ++round) StandinProcess server(0);
}

TEST(StandinProcess, FailsClearlyWhenThePortIsTaken) {
  TakenPort taken;
  // The fixture must report the taken port as an exception with the same text as FreeTestPort, so
  // a test ends with a cause and not with a wait for a server that never came up.
  try {
    StandinProcess server(taken.port());
    FAIL() << "started on a port that is in use";
  } catch (const OSError& failure) {
    EXPECT_EQ(failure.message(), "port " + std::to_string(taken.port()) +
                                     " is in use by another process: stop it before running "
                                     "these tests");
  }
}

TEST(StandinBinary, ExitsWithAClearMessageWhenThePortIsTaken) {
  TakenPort taken;
  const std::string port = std::to_string(taken.port());
  // Runs the binary without the fixture, whose own message would replace the one that the server
  // prints.
  const ProgramRun run =
      runProgram({.program = QUELMDB_STANDIN_PATH, .arguments = {"--port", port}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError,
            "quelmdb_standin: cannot listen on 127.0.0.1:" + port + ": Address already in use\n");
}

TEST(StandinBinary, RefusesBadArgumentsAndUnopenableDatabases) {
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  // The database case asks for port 0, so a port in use cannot be the reason for its failure.
  const Case cases[] = {
      {{"--nope"}, "quelmdb_standin: unknown option: --nope"},
      {{"--port"}, "quelmdb_standin: missing value after --port"},
      {{"--port", "65536"}, "quelmdb_standin: not a port number (0 to 65535): 65536"},
      {{"--port", "12x"}, "quelmdb_standin: not a port number (0 to 65535): 12x"},
      {{"--port", "0", "--db", "/nonexistent/dir/forum.db"},
       "quelmdb_standin: cannot open database /nonexistent/dir/forum.db: unable to open database "
       "file"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = runProgram({.program = QUELMDB_STANDIN_PATH, .arguments = c.arguments});
    EXPECT_EQ(run.exitCode, 1) << c.firstLine;
    // Only the first line is compared, so the program may print more after it. Without a newline,
    // find returns npos and substr yields the whole text.
    EXPECT_EQ(run.standardError.substr(0, run.standardError.find('\n')), c.firstLine);
  }
}

TEST(StandinBinary, VerboseLogsConnectionsAndStatements) {
  StandinProcess server(0, {"--verbose"});
  {
    WireConnection connection(server.port());
    // The literal holds a real newline, which the log must show as a backslash and an n to keep
    // one line per statement.
    connection.query("SELECT 'a\nb'");
  }
  const std::string log = server.serverOutput();
  // Compares the log up to the first "connection". The expected text therefore ends with the
  // prefix of the line that reports the opened connection.
  EXPECT_EQ(log.substr(0, log.find("connection")),
            "listening on 127.0.0.1:" + std::to_string(server.port()) +
                "\nquelmdb_standin: serving an in-memory database\nquelmdb_standin: ")
      << log;
  EXPECT_NE(log.find("quelmdb_standin: connection 1: opened from 127.0.0.1:"), std::string::npos)
      << log;
  EXPECT_NE(log.find("quelmdb_standin: connection 1: SELECT 'a\\nb' -> 1 rows\n"),
            std::string::npos)
      << log;
}

TEST(StandinBinary, KeepsADatabaseFileAcrossRuns) {
  ScratchDir scratch;
  const std::string database = scratch.path() + "/forum.db";
  {
    // The block ends the first server before the second opens the same file. Locals are destroyed
    // in reverse order, so the connection closes before its server stops.
    StandinProcess first(0, {"--db", database});
    WireConnection connection(first.port());
    connection.query("CREATE TABLE kept (name TEXT)");
    connection.query("INSERT INTO kept VALUES ('still here')");
  }
  StandinProcess second(0, {"--db", database});
  WireConnection connection(second.port());
  EXPECT_EQ(connection.query("SELECT name FROM kept").rows,
            (std::vector<std::vector<std::string>>{{"still here"}}));
}

// The recursion has no end and count(*) waits for its last row, so the statement runs on without
// ever producing a result.
constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";

TEST(StandinBinary, InterruptsAStatementAfterItsTimeLimitAndServesOn) {
  StandinProcess server(0, {"--statement-timeout", "1"});
  // This connection is opened before the endless statement and stays idle during it, to show later
  // that the interruption cost it nothing.
  WireConnection waiting(server.port());
  WireConnection connection(server.port());
  // Error 9 is SQLITE_INTERRUPT.
  EXPECT_EQ(connection.queryError(kEndless),
            "Error 9: statement interrupted after the time limit of 1 s");
  EXPECT_EQ(connection.query("SELECT 'next'").rows,
            (std::vector<std::vector<std::string>>{{"next"}}));
  EXPECT_EQ(waiting.query("SELECT 'served'").rows,
            (std::vector<std::vector<std::string>>{{"served"}}));
}

TEST(StandinBinary, StopsOnASignalEvenDuringAStatement) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    StandinProcess server(0, {"--statement-timeout", "0"});
    WireConnection connection(server.port());
    // Sends without reading a reply, since query() would wait for an answer that does not come.
    connection.send(makeQueryMessage(1, kEndless));
    // Time for the statement to start; were it not running yet, the test
    // would only be weaker, never wrong.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A stop in the middle of a statement must still be an orderly exit with code 0, for both
    // signals.
    EXPECT_EQ(server.stop(signal), 0);
    // Stopped by interrupting the statement, not by the last resort.
    EXPECT_EQ(server.serverOutput().find("still busy"), std::string::npos) << server.serverOutput();
  }
}

// The limit 3 << 29 is 1610612736 bytes: one block of 10^9 bytes fits, two do not. The statement
// therefore fails while its result is built, and the checks after it show that the server and the
// other connection live on.
TEST(StandinBinary, RunningOutOfMemoryEndsOnlyThatConnection) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
  // Room for SQLite's 10^9 bytes of zeroblob, not for the result set's
  // copy of them as well.
  StandinProcess server(0, {}, std::uint64_t{3} << 29);
  WireConnection bystander(server.port());
  bystander.query("CREATE TABLE t (x)");
  {
    WireConnection offender(server.port());
    // Error 7 is SQLITE_NOMEM. The client gets this reply before the server closes the connection.
    EXPECT_EQ(offender.queryError("SELECT zeroblob(1000000000)"), "Error 7: out of memory");
    EXPECT_TRUE(offender.closedByServer());
  }
  // The table was created before the failure, so this also shows that the in-memory database
  // survived it.
  EXPECT_EQ(bystander.query("INSERT INTO t VALUES (1)").affectedRows, 1);
  WireConnection next(server.port());
  EXPECT_EQ(next.query("SELECT count(*) FROM t").rows,
            (std::vector<std::vector<std::string>>{{"1"}}));
#endif
}

}  // namespace
}  // namespace vusk
