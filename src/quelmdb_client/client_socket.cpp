// The client's socket: creation, connect, send-all and receive-exactly
// over a read-ahead buffer.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>

#include "common/errors.h"
#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_client/socket_errors.h"

namespace vusk {

namespace {

// One receive asks the kernel for up to this many bytes; what is not
// wanted yet stays in the read-ahead buffer.
constexpr std::size_t kReadAheadSize = 64 * 1024;

// Makes the descriptor ourselves: Asio's own open does not set
// close-on-exec. Non-blocking both for the kernel and for Asio, so that
// a direct read or write never blocks and waits go through the loop.
void openSocket(asio::ip::tcp::socket& socket) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) raiseOSError(errno);
  asio::error_code error;
  socket.assign(asio::ip::tcp::v4(), fd, error);
  if (error) {
    ::close(fd);
    raiseSocketError(error);
  }
  socket.non_blocking(true, error);
  if (error) raiseSocketError(error);
}

}  // namespace

Client::Client(Key, const ClientConfig& config, std::shared_ptr<asio::io_context> loop)
    : config(config), loop_(std::move(loop)), socket_(*loop_) {
  openSocket(socket_);
}

Client::~Client() = default;

void Client::replaceSocket() {
  asio::ip::tcp::socket fresh(*loop_);
  openSocket(fresh);
  asio::error_code ignored;
  socket_.close(ignored);  // a socket whose connect failed has nothing to lose
  socket_ = std::move(fresh);
  connectFailed_ = false;
  streamEnded_ = false;
  readStart_ = readEnd_ = 0;
}

asio::awaitable<void> Client::connectTo(std::vector<asio::ip::tcp::endpoint> addresses) {
  check(!addresses.empty(), "connect without an address");
  // Asio would open a new socket without close-on-exec; a released one
  // stays released.
  if (!socket_.is_open()) raiseOSError(EBADF);
  asio::error_code error;
  // Linux accepts one more connect() on a socket whose non-blocking
  // connect has completed, so the refusal of a second connection is made
  // here, with the system's own error; the first connection stands.
  socket_.remote_endpoint(error);
  if (!error) raiseOSError(EISCONN);
  for (const asio::ip::tcp::endpoint& address : addresses) {
    // A socket whose connect failed is in no state to try again.
    if (connectFailed_) replaceSocket();
    error = {};
    co_await socket_.async_connect(address, asio::redirect_error(asio::use_awaitable, error));
    if (!error) co_return;
    // The first connection stands; trying another address would need a
    // new socket and drop it.
    if (error == asio::error::already_connected) raiseSocketError(error);
    connectFailed_ = true;
  }
  raiseSocketError(error);
}

asio::awaitable<void> Client::sendAll(ByteView message) {
  std::size_t sent = 0;
  while (sent < message.size()) {
    asio::error_code error;
    // Asio sends with MSG_NOSIGNAL: a broken connection raises no SIGPIPE.
    sent += socket_.write_some(asio::buffer(message.data() + sent, message.size() - sent), error);
    if (!error) continue;
    if (connectionLost(error)) co_return;
    if (!wouldBlock(error)) raiseSocketError(error);
    error = {};
    co_await socket_.async_wait(asio::socket_base::wait_write,
                                asio::redirect_error(asio::use_awaitable, error));
    if (error) raiseSocketError(error);
  }
}

asio::awaitable<bool> Client::refillReadAhead() {
  if (streamEnded_) co_return false;
  if (readAhead_.empty()) readAhead_.resize(kReadAheadSize);
  asio::error_code error;
  // Asio tries the read at once and waits for readiness only when nothing
  // is there, without re-arming the descriptor in the kernel each time.
  const std::size_t got = co_await socket_.async_read_some(
      asio::buffer(readAhead_), asio::redirect_error(asio::use_awaitable, error));
  if (!error) {
    readStart_ = 0;
    readEnd_ = got;
    co_return true;
  }
  // An ended or failed stream brings no further readiness: a later read
  // would wait for ever, so every later receive ends at once instead.
  streamEnded_ = true;
  if (error == asio::error::eof || connectionLost(error)) co_return false;
  raiseSocketError(error);
}

asio::awaitable<Bytes> Client::receiveExactly(std::size_t n) {
  Bytes received;
  while (received.size() < n) {
    if (readStart_ == readEnd_ && !co_await refillReadAhead()) break;
    const std::size_t take = std::min(n - received.size(), readEnd_ - readStart_);
    const auto from = readAhead_.begin() + static_cast<std::ptrdiff_t>(readStart_);
    received.insert(received.end(), from, from + static_cast<std::ptrdiff_t>(take));
    readStart_ += take;
  }
  co_return received;
}

void Client::closeSocket() {
  asio::error_code error;
  socket_.close(error);
  if (error) raiseSocketError(error);
}

}  // namespace vusk
