/*
 * Plays a scripted server for a client under test, on a loopback port of its own. The constructor
 * listens before it starts the thread, so a client may connect at once; the thread accepts a
 * connection and then carries out the steps in order. mutex_ guards the received bytes, the
 * connection count and the flags, and changed_ announces a release, the end of the script or a
 * stop. A wake pipe interrupts the thread where it waits in poll. The functions at the end build
 * the messages that scripts send or tests expect.
 */
#include "fake_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vusk::test {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Returns a socket bound to 127.0.0.1 on an ephemeral port, and the port.
int boundLoopbackSocket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below then tells which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    fail("bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

void sendWhole(int fd, const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, so the loop goes on from sent. MSG_NOSIGNAL turns a
    // vanished client into an error instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client is gone; the test sees what it got
    sent += static_cast<std::size_t>(n);
  }
}

// Resetting fd to -1 makes a second call harmless, which run() needs when a step has already
// closed the connection.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ServerStep readBytes(std::size_t count) { return {ServerStep::Action::readBytes, count, {}}; }
ServerStep readMessage() { return {ServerStep::Action::readMessage, 0, {}}; }
ServerStep sendBytes(Bytes bytes) { return {ServerStep::Action::send, 0, std::move(bytes)}; }
ServerStep closeConnection() { return {ServerStep::Action::close, 0, {}}; }
ServerStep resetConnection() { return {ServerStep::Action::reset, 0, {}}; }
ServerStep holdUntilReleased() { return {ServerStep::Action::hold, 0, {}}; }
ServerStep acceptConnection() { return {ServerStep::Action::accept, 0, {}}; }

FakeServer::FakeServer(std::vector<ServerStep> script) {
  listenFd_ = boundLoopbackSocket(port_);
  int wake[2];
  // Clients that connect before the script accepts them wait in the listen queue.
  if (::listen(listenFd_, 8) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
    closeFd(listenFd_);
    fail("listen");
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  // mutable lets the lambda move its script; a constant capture would be copied.
  thread_ = std::thread([this, script = std::move(script)]() mutable { run(std::move(script)); });
}

FakeServer::~FakeServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that a thread between testing its condition and going to sleep can't
    // miss the change.
    stopping_ = true;
  }
  changed_.notify_all();
  const char wake = 1;
  // The notification doesn't reach a thread in poll, so a byte goes into the pipe as well. It is
  // never read, so each later waitReadable also returns false.
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &wake, 1);
  // The thread still uses the descriptors, so they may be closed only after it has ended.
  thread_.join();
  closeFd(listenFd_);
  closeFd(wakeRead_);
  closeFd(wakeWrite_);
}

ClientConfig FakeServer::config() const {
  ClientConfig config = defaultConfig();
  config.host = "127.0.0.1";
  config.port = port_;
  return config;
}

void FakeServer::release() {
  {
    std::lock_guard lock(mutex_);
    // The flag is remembered: a release before the hold step lets that step pass at once. Two
    // releases before one hold count as one.
    released_ = true;
  }
  changed_.notify_all();
}

Bytes FakeServer::finish() {
  std::unique_lock lock(mutex_);
  // Waits without a time limit, so a script with a hold must be released first, and the client
  // must close its connection for the final drain to end.
  changed_.wait(lock, [this] { return finished_; });
  return received_;
}

Bytes FakeServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t FakeServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakeServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool FakeServer::waitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // The wake pipe is looked at first, so a stop wins even when the client has sent data.
    if (n < 0 || (fds[1].revents & POLLIN) != 0) return false;
    // Any event counts, not only POLLIN: after a hang-up or an error the following recv or accept
    // reports what happened.
    if (fds[0].revents != 0) return true;
  }
}

bool FakeServer::accept(int& connection) {
  if (!waitReadable(listenFd_)) return false;
  connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return false;
  // Each scripted send leaves at once, so split replies arrive split.
  const int on = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::lock_guard lock(mutex_);
  ++connections_;
  return true;
}

// Returns fewer than count bytes when the client closes or the server is stopping. Bytes are added
// to received_ piece by piece, so received() also shows a message that is only partly in.
std::size_t FakeServer::readUpTo(int connection, std::size_t count) {
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  while (got < count) {
    if (!waitReadable(connection)) break;
    const std::size_t want = std::min(sizeof buffer, count - got);
    const ssize_t n = ::recv(connection, buffer, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // closed or reset by the client
    got += static_cast<std::size_t>(n);
    // Taken only after recv and let go at the end of each pass, so the test can call received()
    // while the thread waits for data.
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), buffer, buffer + n);
  }
  return got;
}

void FakeServer::drainAndClose(int& connection) {
  if (connection < 0) return;
  ::shutdown(connection, SHUT_WR);
  // The shutdown above shows the client the end of the stream while its remaining bytes are still
  // read. Closing with unread bytes would make TCP send a reset, which could cost the client a
  // reply it has not read yet.
  while (readUpTo(connection, SIZE_MAX) > 0 && !stopping()) {
  }
  closeFd(connection);
}

void FakeServer::run(std::vector<ServerStep> script) {
  int connection = -1;
  // The first connection is accepted before any step, so a script needs an accept step only for a
  // further one.
  bool live = accept(connection);
  for (const ServerStep& step : script) {
    if (!live || stopping()) break;
    switch (step.action) {
      case ServerStep::Action::readBytes:
        readUpTo(connection, step.count);
        break;
      case ServerStep::Action::readMessage: {
        // received_ holds everything since the start, so this marks where the new message begins.
        // With 30 bytes already in, its header starts at 30 and its length field is read from 34.
        const std::size_t before = received().size();
        // The break leaves the switch, not the loop: after a short header the next step still
        // runs.
        if (readUpTo(connection, kHeaderSize) < kHeaderSize) break;
        const Bytes all = received();
        std::int64_t pos = 4;
        const std::uint32_t length = readUint32(ByteView(all).subspan(before), pos);
        readUpTo(connection, length);
        break;
      }
      case ServerStep::Action::send:
        sendWhole(connection, step.bytes);
        break;
      case ServerStep::Action::close:
        drainAndClose(connection);
        break;
      case ServerStep::Action::reset: {
        // Lingering for zero seconds makes close send a reset instead of the normal end of stream.
        const linger abortive{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        closeFd(connection);
        break;
      }
      case ServerStep::Action::hold: {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_ || stopping_; });
        // Used up here, so the next hold step waits for a release of its own.
        released_ = false;
        break;
      }
      case ServerStep::Action::accept:
        // Drains the old connection first, so this step waits until the client has closed it.
        drainAndClose(connection);
        live = accept(connection);
        break;
    }
  }
  // A stop skips the drain; the close after it then does the work, and otherwise finds -1 and does
  // nothing.
  if (!stopping()) drainAndClose(connection);
  closeFd(connection);
  {
    std::lock_guard lock(mutex_);
    // Set after a stop or a failed accept too, so finish() returns on these paths as well.
    finished_ = true;
  }
  changed_.notify_all();
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes replyMessage(std::uint32_t kind, const Bytes& payload, std::uint32_t requestId) {
  return message(kind, payload, requestId);
}

Bytes okReply() { return replyMessage(static_cast<std::uint32_t>(MessageKind::mkOk), {}); }

Bytes completeReply(std::uint32_t count) {
  Bytes payload;
  writeUint32(payload, count);
  return replyMessage(static_cast<std::uint32_t>(MessageKind::mkComplete), payload);
}

Bytes errorReply(std::uint32_t code, std::string_view message) {
  Bytes payload;
  writeUint32(payload, code);
  writeString(payload, message);
  return replyMessage(static_cast<std::uint32_t>(MessageKind::mkError), payload);
}

// Lays out the column count, the names, one kind byte per column, the row count and then the
// values. The counts come from columns and rows alone, so kinds and each row must have as many
// entries as columns. Values go in as they are and must carry their own kind byte, as those from
// nullValue, int64Value and stringValue do.
Bytes resultSetReply(const std::vector<std::string>& columns, const std::vector<FieldKind>& kinds,
                     const std::vector<std::vector<Bytes>>& rows) {
  Bytes payload;
  writeUint32(payload, static_cast<std::uint32_t>(columns.size()));
  for (const std::string& name : columns) writeString(payload, name);
  for (const FieldKind kind : kinds) payload.push_back(static_cast<std::uint8_t>(kind));
  writeUint32(payload, static_cast<std::uint32_t>(rows.size()));
  for (const std::vector<Bytes>& row : rows) {
    for (const Bytes& value : row) payload.insert(payload.end(), value.begin(), value.end());
  }
  return replyMessage(static_cast<std::uint32_t>(MessageKind::mkResultSet), payload);
}

// A null is its kind byte alone, with no value after it.
Bytes nullValue() { return {static_cast<std::uint8_t>(FieldKind::fkNull)}; }

Bytes int64Value(std::int64_t value) {
  Bytes bytes{static_cast<std::uint8_t>(FieldKind::fkInt64)};
  const auto bits = static_cast<std::uint64_t>(value);
  // Highest byte first: 258 gives six zero bytes, then 1 and 2. The shifts work on the unsigned
  // bits, so -1 gives eight bytes of 0xFF.
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  return bytes;
}

Bytes stringValue(std::string_view text) {
  Bytes bytes{static_cast<std::uint8_t>(FieldKind::fkString)};
  writeString(bytes, text);
  return bytes;
}

Bytes queryMessage(std::uint32_t requestId, std::string_view sql) {
  return makeQueryMessage(requestId, sql);
}

Bytes closeMessage(std::uint32_t requestId) {
  return buildMessage(MessageKind::mkClose, requestId, {});
}

}  // namespace vusk::test
