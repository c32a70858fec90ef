/*
 * Drives a server inside the test process over real loopback TCP: one object runs it on a second
 * thread, another owns a blocking socket to it. A query is encoded, written in full, then read
 * back in the sizes the assembler asks for until the reply is complete.
 */
#include "wire_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "common/errors.h"
#include "quelmdb_client/answer_assembler.h"

namespace vusk::test {

// The thread is the last member, so the log and the server already exist when run() starts on it.
ServerThread::ServerThread(StandinOptions options)
    : server_(options, log_), thread_([this] { server_.run(); }) {}

ServerThread::~ServerThread() {
  // This has to precede join(), which waits until run() returns.
  server_.stop();
  thread_.join();
}

StandinOptions ServerThread::portZero() {
  StandinOptions options;
  options.port = 0;
  return options;
}

WireConnection::WireConnection(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) raiseOSError(errno);
  const timeval patience{30, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close() may overwrite errno, so the reason is saved first. The destructor does not run for a
    // constructor that throws, hence the close here.
    const int reason = errno;
    ::close(fd_);
    raiseOSError(reason);
  }
}

WireConnection::~WireConnection() { ::close(fd_); }

void WireConnection::send(ByteView bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the test process.
    const ssize_t count = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) raiseOSError(errno);
    sent += static_cast<std::size_t>(count);
  }
}

Bytes WireConnection::receive(std::size_t n) {
  Bytes received(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t count = ::recv(fd_, received.data() + got, n - got, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      throw IOError("no bytes from the server for 30 s");
    }
    if (count <= 0) break;  // closed or reset
    got += static_cast<std::size_t>(count);
  }
  // If 12 bytes were wanted and 5 came before the close, the caller gets those 5.
  received.resize(got);
  return received;
}

QueryResult WireConnection::readReply() {
  AnswerAssembler assembler;
  while (!assembler.done()) assembler.feed(receive(assembler.wanted()));
  return assembler.take();
}

QueryResult WireConnection::query(std::string_view sql, std::uint32_t requestId) {
  send(makeQueryMessage(requestId, sql));
  return readReply();
}

std::string WireConnection::queryError(std::string_view sql) {
  try {
    query(sql);
  } catch (const IOError& failure) {
    return failure.message();
  }
  return "";
}

// A single leftover byte makes this false, so read earlier replies first. A silent but open
// connection raises after the timeout.
bool WireConnection::closedByServer() { return receive(1).empty(); }

Bytes headerBytes(std::uint32_t kind, std::uint32_t payloadLength, std::uint32_t requestId) {
  Bytes header;
  for (const std::uint32_t field : {kind, payloadLength, requestId}) writeUint32(header, field);
  return header;
}

}  // namespace vusk::test
