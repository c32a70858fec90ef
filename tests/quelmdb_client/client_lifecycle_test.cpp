// Connecting, closing, failures and the blocking wait.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quelmdb_client/quelmdb_client.h"
#include "support/fake_server.h"
#include "support/free_test_port.h"

namespace vusk::test {
namespace {

using std::chrono::milliseconds;

// Thrown by a test's pass to end a blocking wait.
struct StopWaiting {};

template <typename Error>
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  ADD_FAILURE() << "no error raised";
  return "";
}

TEST(Close, OnAClientThatNeverConnectedDoesNothing) {
  const SyncClientRef client = newSyncClient(defaultConfig());
  close(*client);
  EXPECT_FALSE(client->client->connected);
  EXPECT_EQ(client->client->requestId, 0u);
}

TEST(Close, TwiceSendsOneCloseMessage) {
  FakeServer server({});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  close(*client);
  close(*client);
  EXPECT_FALSE(client->client->connected);
  EXPECT_EQ(server.finish(), closeMessage(1));
  EXPECT_EQ(messageOf<IOError>([&] { query(*client, "Q"); }), "Not connected");
  EXPECT_EQ(client->client->requestId, 1u);
}

TEST(Close, AfterTheServerResetRaisesNothing) {
  FakeServer server({readMessage(), resetConnection()});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  // The second query writes to a reset connection: it counts as sent, and
  // no SIGPIPE ends the test.
  EXPECT_EQ(messageOf<IOError>([&] { query(*client, "ONE"); }), "Connection closed");
  EXPECT_EQ(messageOf<IOError>([&] { query(*client, "TWO"); }), "Connection closed");
  close(*client);
  EXPECT_FALSE(client->client->connected);
  EXPECT_EQ(client->client->requestId, 3u);
  EXPECT_EQ(messageOf<IOError>([&] { query(*client, "THREE"); }), "Not connected");
  // A closed client's socket is gone for good.
  EXPECT_EQ(messageOf<OSError>([&] { connect(*client); }), "Bad file descriptor");
  EXPECT_FALSE(client->client->connected);
  EXPECT_EQ(server.finish(), queryMessage(1, "ONE"));
}

TEST(Close, DropsOrdinaryErrorsOfTheSendButNotDefects) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    bool raisedByClose;
  };
  const Case cases[] = {
      {"OSError", [] { throw OSError("send failed"); }, false},
      {"IOError", [] { throw IOError("send failed"); }, false},
      {"AssertionDefect", [] { throw AssertionDefect("broken"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server({});
    const SyncClientRef client = newSyncClient(server.config());
    connect(*client);
    client->pass = [&](asio::io_context&, milliseconds) -> std::size_t {
      c.raise();
      return 0;
    };
    if (c.raisedByClose) {
      EXPECT_THROW(close(*client), AssertionDefect);
      EXPECT_TRUE(client->client->connected);
    } else {
      EXPECT_NO_THROW(close(*client));
      EXPECT_FALSE(client->client->connected);
    }
    EXPECT_EQ(client->client->requestId, 1u);  // the close message took its id
  }
}

// Returns the descriptor of this process's socket whose peer is the
// given local port, or -1.
int socketConnectedTo(std::uint16_t port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
      return fd;
    }
  }
  return -1;
}

TEST(Close, FailureToCloseTheSocketReachesTheCallerAndLeavesItConnected) {
  FakeServer server({});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  // The server must have accepted first: otherwise its accept could be
  // handed the descriptor number closed below, and the client's close
  // would then close the server's socket instead of failing.
  while (server.connections() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The descriptor vanishes behind the client's back: the close message
  // cannot be written (dropped), and closing the socket fails.
  const int fd = socketConnectedTo(server.port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(messageOf<OSError>([&] { close(*client); }), "Bad file descriptor");
  EXPECT_TRUE(client->client->connected);
  EXPECT_EQ(client->client->requestId, 1u);
  // A second close finds the socket released and ends the client.
  close(*client);
  EXPECT_FALSE(client->client->connected);
  EXPECT_EQ(client->client->requestId, 2u);
  EXPECT_EQ(server.finish(), Bytes{});
}

// Lowers the soft limit on open descriptors so that only `allowed` more
// can be opened, and restores it when it ends.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int allowed) {
    // The lowest free number: new descriptors take the lowest ones.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0 || ::close(lowest) != 0 || ::getrlimit(RLIMIT_NOFILE, &saved_) != 0) {
      throw std::runtime_error("cannot read the descriptor limit");
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest + allowed);
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("cannot lower it");
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

// A new client needs the event loop's descriptors (an eventfd, then the
// epoll instance, which the loop makes when the first socket joins it;
// a timer descriptor that it can do without) and its socket. Allowing one
// more descriptor each time, every refusal on the way is an OSError.
TEST(NewClient, EveryRefusedDescriptorIsAnOSError) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer build also checks the dynamic type of objects, with a
  // probe that needs a pipe of its own: with no descriptor left it reports
  // false errors. The release build runs this test.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  int refusals = 0;
  for (int allowed = 0; allowed < 16; ++allowed) {
    const DescriptorLimit limit(allowed);
    try {
      const SyncClientRef client = newSyncClient(defaultConfig());
      break;
    } catch (const OSError& e) {
      EXPECT_STREQ(e.what(), "Too many open files") << "allowed " << allowed;
      ++refusals;
    }
  }
  EXPECT_GE(refusals, 3);
  EXPECT_LT(refusals, 16);

  // The fresh socket that a connect makes after a failed one.
  const FreeTestPort unused;
  ClientConfig config = defaultConfig();
  config.port = unused.port();
  const SyncClientRef client = newSyncClient(config);
  EXPECT_EQ(messageOf<OSError>([&] { connect(*client); }), "Connection refused");
  const DescriptorLimit limit(0);
  EXPECT_EQ(messageOf<OSError>([&] { connect(*client); }), "Too many open files");
}

TEST(Connect, NothingListeningLeavesTheClientUnconnected) {
  const FreeTestPort unused;
  ClientConfig config = defaultConfig();
  config.port = unused.port();
  const SyncClientRef client = newSyncClient(config);
  EXPECT_EQ(messageOf<OSError>([&] { connect(*client); }), "Connection refused");
  EXPECT_FALSE(client->client->connected);
  EXPECT_EQ(messageOf<IOError>([&] { query(*client, "Q"); }), "Not connected");
  close(*client);
  EXPECT_EQ(client->client->requestId, 0u);
}

TEST(Connect, CanBeTriedAgainAfterAFailure) {
  // A bound socket refuses connections until it listens.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ClientConfig config = defaultConfig();
  config.port = ntohs(address.sin_port);
  const SyncClientRef client = newSyncClient(config);
  EXPECT_EQ(messageOf<OSError>([&] { connect(*client); }), "Connection refused");
  ASSERT_EQ(::listen(fd, 1), 0);
  connect(*client);
  EXPECT_TRUE(client->client->connected);
  close(*client);
  ::close(fd);
}

TEST(Connect, SocketsAreNotInheritedByChildProcesses) {
  // A refused connect makes the client replace its socket before a retry:
  // the replacement must be close-on-exec as well.
  const FreeTestPort unused;
  ClientConfig refused = defaultConfig();
  refused.port = unused.port();
  const SyncClientRef failed = newSyncClient(refused);
  EXPECT_THROW(connect(*failed), OSError);
  EXPECT_THROW(connect(*failed), OSError);
  FakeServer server({});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);

  int sockets = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || target.rfind("socket:", 0) != 0) continue;
    const int fd = std::stoi(entry.path().filename().string());
    ++sockets;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
  }
  EXPECT_GE(sockets, 2);
  close(*client);
  server.finish();
}

TEST(Connect, SecondConnectIsRefusedAndTheFirstConnectionStands) {
  FakeServer server({readMessage(), sendBytes(completeReply(4))});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  EXPECT_EQ(messageOf<OSError>([&] { connect(*client); }),
            "Transport endpoint is already connected");
  EXPECT_TRUE(client->client->connected);
  EXPECT_EQ(query(*client, "Q").affectedRows, 4);
  close(*client);
  EXPECT_EQ(server.finish(), cat({queryMessage(1, "Q"), closeMessage(2)}));
  EXPECT_EQ(server.connections(), 1u);
}

TEST(Connect, UnresolvableHostFailsWithTheResolversText) {
  ClientConfig config = defaultConfig();
  config.host = "no-such-host.invalid";
  const ClientRef client = newClient(config);
  Future<void> connecting = connect(client);
  ASSERT_TRUE(connecting.failed());  // resolved at the call
  const std::string message = messageOf<OSError>([&] { connecting.take(); });
  EXPECT_EQ(message.rfind("Couldn't resolve host no-such-host.invalid", 0), 0u) << message;
  const std::string marker = ". Additional info: ";
  const std::size_t at = message.find(marker);
  ASSERT_NE(at, std::string::npos) << message;
  EXPECT_GT(message.size(), at + marker.size()) << message;
  EXPECT_FALSE(client->connected);
}

TEST(AsyncForms, QueryOnAnUnconnectedClientFailsItsFutureAtTheCall) {
  const ClientRef client = newClient(defaultConfig());
  Future<QueryResult> answer = query(client, "Q");
  ASSERT_TRUE(answer.failed());
  const IOError* fromFuture = nullptr;
  try {
    answer.take();
  } catch (const IOError& e) {
    fromFuture = &e;
    EXPECT_STREQ(e.what(), "Not connected");
  }
  // The blocking wait raises that very object, not a copy.
  try {
    waitFor(client->loop(), answer);
  } catch (const IOError& e) {
    EXPECT_EQ(&e, fromFuture);
  }
  EXPECT_EQ(client->requestId, 0u);
}

TEST(BlockingWait, RefusedQueryRunsNoPass) {
  const SyncClientRef client = newSyncClient(defaultConfig());
  int passes = 0;
  client->pass = [&](asio::io_context& loop, milliseconds timeout) {
    ++passes;
    return runPass(loop, timeout);
  };
  EXPECT_EQ(messageOf<IOError>([&] { query(*client, "Q"); }), "Not connected");
  EXPECT_EQ(passes, 0);
}

TEST(BlockingWait, PassesEndAsSoonAsWorkIsDoneAndStopWithTheFuture) {
  // Each pass may wait an hour, and other work on the same loop (a timer
  // an hour away) keeps the loop from running dry: a pass that waited out
  // its time-out after work was done would hang here.
  FakeServer server({readMessage(),
                     sendBytes(cat({resultSetReply({"n"}, {FieldKind::fkInt64}, {{int64Value(7)}}),
                                    completeReply(1)})),
                     readMessage(), sendBytes(errorReply(3, "no"))});
  const SyncClientRef client = newSyncClient(server.config());
  int passes = 0;
  client->pass = [&](asio::io_context& loop, milliseconds timeout) {
    ++passes;
    EXPECT_EQ(timeout, kPassTimeout);
    return runPass(loop, std::chrono::hours(1));
  };
  asio::steady_timer otherWork(client->client->loop(), std::chrono::hours(1));
  otherWork.async_wait([](const asio::error_code&) {});
  connect(*client);
  EXPECT_EQ(query(*client, "SELECT n").rows, (std::vector<std::vector<std::string>>{{"7"}}));
  EXPECT_EQ(messageOf<IOError>([&] { query(*client, "BAD"); }), "Error 3: no");
  close(*client);
  EXPECT_GT(passes, 0);
  otherWork.cancel();
  EXPECT_EQ(server.finish(),
            cat({queryMessage(1, "SELECT n"), queryMessage(2, "BAD"), closeMessage(3)}));
}

TEST(BlockingWait, LoopWithoutWorkIsAFailedCheckNotAHang) {
  asio::io_context idle;
  EXPECT_THROW(waitFor(idle, Future<void>{}), AssertionDefect);
}

TEST(BlockingWait, SilentServerKeepsTheQueryWaiting) {
  FakeServer server({readMessage(), holdUntilReleased()});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  std::vector<milliseconds> asked;
  client->pass = [&](asio::io_context& loop, milliseconds timeout) {
    asked.push_back(timeout);
    if (asked.size() > 3) throw StopWaiting{};
    return runPass(loop, milliseconds(20));  // shorter than asked: keeps the test quick
  };
  EXPECT_THROW(query(*client, "Q"), StopWaiting);
  EXPECT_EQ(asked, std::vector<milliseconds>(4, kPassTimeout));
  EXPECT_TRUE(client->client->busy());

  // Once the server ends its side, the abandoned read ends too.
  server.release();
  client->pass = runPass;
  while (client->client->busy()) runPass(client->client->loop(), kPassTimeout);
  close(*client);
  EXPECT_EQ(server.finish(), cat({queryMessage(1, "Q"), closeMessage(2)}));
}

TEST(BlockingWait, DroppingAClientWithAnUnfinishedQueryReleasesIt) {
  FakeServer server({readMessage(), holdUntilReleased()});
  std::weak_ptr<Client> watched;
  {
    const SyncClientRef client = newSyncClient(server.config());
    watched = client->client;
    connect(*client);
    int passes = 0;
    client->pass = [&](asio::io_context& loop, milliseconds) {
      if (++passes > 2) throw StopWaiting{};
      return runPass(loop, milliseconds(20));
    };
    EXPECT_THROW(query(*client, "Q"), StopWaiting);
  }
  EXPECT_TRUE(watched.expired());
  server.release();
  EXPECT_EQ(server.finish(), queryMessage(1, "Q"));
}

// Each answer has a future of its own: one finished and not yet read
// keeps its value while later queries run.
TEST(AsyncForms, AnAnswerNotYetReadOutlivesTheNextQuery) {
  FakeServer server(
      {readMessage(), sendBytes(completeReply(1)), readMessage(), sendBytes(completeReply(2))});
  const ClientRef client = newClient(server.config());
  waitFor(client->loop(), connect(client));
  Future<QueryResult> first = query(client, "ONE");
  while (!first.finished()) runPass(client->loop(), kPassTimeout);
  EXPECT_EQ(waitFor(client->loop(), query(client, "TWO")).affectedRows, 2);
  EXPECT_EQ(first.take().affectedRows, 1);
  close(*client);
  server.finish();
}

TEST(AsyncForms, OperationKeepsItsClientAlive) {
  FakeServer server({readMessage(), sendBytes(completeReply(3))});
  const auto loop = std::make_shared<asio::io_context>();
  ClientRef client = newClient(server.config(), loop);
  waitFor(*loop, connect(client));
  Future<QueryResult> answer = query(client, "Q");
  const std::weak_ptr<Client> watched = client;
  client.reset();
  EXPECT_FALSE(watched.expired());
  EXPECT_EQ(waitFor(*loop, answer).affectedRows, 3);
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(server.finish(), queryMessage(1, "Q"));
}

}  // namespace
}  // namespace vusk::test
