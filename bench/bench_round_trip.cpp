// Round trips of one small statement: the blocking client against a raw
// blocking send/recv ping-pong of the same bytes to the same server, which
// is the floor the client's event loop is measured against. Real time is
// the round trip; CPU time is the client thread's alone.
//
// Both sides of the pair run alike: the client on the first CPU the
// process may use and the server thread on the second, each after the
// same warm-up. Compare them as medians of repetitions taken side by side:
//   taskset -c 12,13 bench_round_trip --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <thread>

#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {
namespace {

constexpr std::string_view kSql = "SELECT value FROM settings WHERE name = 'title'";
constexpr int kRoundTrips = 10000;
// Untimed round trips first: caches, branch predictors and the CPUs'
// clocks settle before the timing starts.
constexpr int kWarmUpRoundTrips = 2000;

// The CPUs of the pair: the first two the process may use (the one twice
// when it may use only one).
struct CpuPair {
  int client = -1;
  int server = -1;
};

CpuPair pairCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  CpuPair pair;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return pair;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (pair.client < 0) {
      pair.client = pair.server = cpu;
    } else {
      pair.server = cpu;
      break;
    }
  }
  return pair;
}

// Pins the calling thread to one CPU; does nothing for -1.
void pinThisThread(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
}

// Pins the benchmark's thread to the client's CPU while it lives, and
// gives it back every CPU it had after.
class PinnedClient {
 public:
  explicit PinnedClient(int cpu) {
    CPU_ZERO(&saved_);
    ::pthread_getaffinity_np(::pthread_self(), sizeof saved_, &saved_);
    pinThisThread(cpu);
  }
  ~PinnedClient() { ::pthread_setaffinity_np(::pthread_self(), sizeof saved_, &saved_); }
  PinnedClient(const PinnedClient&) = delete;
  PinnedClient& operator=(const PinnedClient&) = delete;

 private:
  cpu_set_t saved_;
};

// Returns the fixed answer to every query: a completion with count 1.
Bytes fixedReply() {
  Bytes payload;
  writeUint32(payload, 1);
  return buildMessage(MessageKind::mkComplete, 1, payload);
}

bool receiveAll(int fd, std::uint8_t* into, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, into + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool sendAllBlocking(int fd, const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t r = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (r <= 0) return false;
    sent += static_cast<std::size_t>(r);
  }
  return true;
}

// Answers each message of one connection with fixedReply() until the
// peer closes; a close message gets no answer.
class AnsweringServer {
 public:
  // The server's thread runs on `cpu` (anywhere for -1).
  explicit AnsweringServer(int cpu) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(listenFd_, 1) != 0) {
      throw std::runtime_error("answering server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, cpu] {
      pinThisThread(cpu);
      serveOne();
    });
  }
  ~AnsweringServer() {
    thread_.join();
    ::close(listenFd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void serveOne() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const Bytes reply = fixedReply();
    Bytes payload;
    std::uint8_t header[kHeaderSize];
    while (receiveAll(fd, header, sizeof header)) {
      std::int64_t pos = 0;
      const std::uint32_t kind = readUint32(ByteView(header), pos);
      const std::uint32_t length = readUint32(ByteView(header), pos);
      payload.resize(length);
      if (!receiveAll(fd, payload.data(), length)) break;
      if (kind == static_cast<std::uint32_t>(MessageKind::mkClose)) continue;
      if (!sendAllBlocking(fd, reply)) break;
    }
    ::close(fd);
  }

  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

void BM_BlockingQuery(benchmark::State& state) {
  const CpuPair cpus = pairCpus();
  AnsweringServer server(cpus.server);
  const PinnedClient pinned(cpus.client);
  ClientConfig config = defaultConfig();
  config.port = server.port();
  const SyncClientRef client = newSyncClient(config);
  connect(*client);
  for (int i = 0; i < kWarmUpRoundTrips; ++i) benchmark::DoNotOptimize(query(*client, kSql));
  for (auto _ : state) benchmark::DoNotOptimize(query(*client, kSql));
  close(*client);
}
BENCHMARK(BM_BlockingQuery)->Iterations(kRoundTrips)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawPingPong(benchmark::State& state) {
  const CpuPair cpus = pairCpus();
  AnsweringServer server(cpus.server);
  const PinnedClient pinned(cpus.client);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.port());
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    state.SkipWithError("cannot connect");
    if (fd >= 0) ::close(fd);
    return;
  }
  const Bytes message = makeQueryMessage(1, kSql);
  std::uint8_t reply[kHeaderSize + 4];
  const auto roundTrip = [&] {
    const bool answered = sendAllBlocking(fd, message) && receiveAll(fd, reply, sizeof reply);
    benchmark::DoNotOptimize(reply);
    return answered;
  };
  bool answered = true;
  for (int i = 0; i < kWarmUpRoundTrips && answered; ++i) answered = roundTrip();
  for (auto _ : state) {
    if (!answered || !roundTrip()) {
      state.SkipWithError("server went away");
      break;
    }
  }
  ::close(fd);
}
BENCHMARK(BM_RawPingPong)->Iterations(kRoundTrips)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vusk

BENCHMARK_MAIN();
