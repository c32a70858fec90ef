// The client's socket: creation, connect, sending, and the reads that
// fill its receive buffer.
#include "quelmdb_client/internal/client_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <utility>

#include "common/errors.h"
#include "quelmdb_client/internal/socket_errors.h"

namespace vusk {

namespace {

// Makes the descriptor ourselves: Asio's own open does not set
// close-on-exec. Non-blocking both for the kernel and for Asio, so that
// a direct read or write never blocks and waits go through the loop.
// Returns true when the kernel hints what each read leaves behind.
bool openSocket(TcpSocket& socket) {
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
#if VUSK_ASIO_FAST_PATH
  return enableQueueHints(fd);
#else
  return false;
#endif
}

}  // namespace

ClientSocket::ClientSocket(asio::io_context& loop)
    : loop_(loop),
      socket_(loop)
#if VUSK_ASIO_FAST_PATH
      ,
      read_(loop)
#endif
{
  const bool hints = openSocket(socket_);
#if VUSK_ASIO_FAST_PATH
  queueHints_ = hints;
#else
  (void)hints;
#endif
}

void ClientSocket::replaceSocket() {
  TcpSocket fresh(loop_);
  const bool hints = openSocket(fresh);
  asio::error_code ignored;
  socket_.close(ignored);  // a socket whose connect failed has nothing to lose
  socket_ = std::move(fresh);
  connectFailed_ = false;
  received_.reset();
#if VUSK_ASIO_FAST_PATH
  queueHints_ = hints;
  sentSinceRead_ = false;
#else
  (void)hints;
#endif
}

asio::awaitable<void> ClientSocket::connectTo(std::vector<asio::ip::tcp::endpoint> addresses) {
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

std::size_t ClientSocket::sendNow(ByteView message) {
  std::size_t sent = 0;
  while (sent < message.size()) {
    asio::error_code error;
    // Asio sends with MSG_NOSIGNAL: a broken connection raises no SIGPIPE.
    sent += socket_.write_some(asio::buffer(message.data() + sent, message.size() - sent), error);
    if (!error) continue;
    if (connectionLost(error)) return message.size();
    if (wouldBlock(error)) return sent;
    raiseSocketError(error);
  }
#if VUSK_ASIO_FAST_PATH
  sentSinceRead_ = true;
#endif
  return sent;
}

asio::awaitable<void> ClientSocket::sendAll(ByteView message) {
  std::size_t sent = sendNow(message);
  while (sent < message.size()) {
    asio::error_code error;
    co_await socket_.async_wait(asio::socket_base::wait_write,
                                asio::redirect_error(asio::use_awaitable, error));
    if (error) raiseSocketError(error);
    sent += sendNow(message.subspan(sent));
  }
}

bool ClientSocket::readReady(std::size_t& count) {
#if VUSK_ASIO_FAST_PATH
  foundEmpty_ = false;
  // Right after a send the drained hint of the last read holds (see
  // draining_read.h): the reactor decides.
  if (std::exchange(sentSinceRead_, false)) return false;
  const std::span<std::uint8_t> into = received_.space();
  for (;;) {
    const ssize_t got = ::recv(socket_.native_handle(), into.data(), into.size(), 0);
    if (got > 0) {
      readError_ = {};
      count = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      readError_ = asio::error::eof;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      foundEmpty_ = true;
      return false;
    } else {
      readError_ = asio::error_code(errno, asio::error::get_system_category());
    }
    count = 0;
    return true;
  }
#else
  (void)count;
  return false;  // Asio's own read tries at once
#endif
}

asio::awaitable<std::size_t> ClientSocket::readSome() {
  const std::span<std::uint8_t> into = received_.space();
#if VUSK_ASIO_FAST_PATH
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::size_t)>(
      [this, into](DrainingRead::Handler handler) {
        read_.start(socket_, into, readError_, std::move(handler), foundEmpty_, queueHints_);
      },
      asio::use_awaitable);
#else
  // Asio tries the read at once and waits for readiness only when nothing
  // is there, without re-arming the descriptor in the kernel each time.
  return socket_.async_read_some(asio::buffer(into.data(), into.size()),
                                 asio::redirect_error(asio::use_awaitable, readError_));
#endif
}

void ClientSocket::recordRead(std::size_t count) {
  if (!readError_) {
    received_.arrived(count);
    return;
  }
  // An ended or failed stream brings no further readiness: a later read
  // would wait for ever, so every later receive ends at once instead.
  received_.end();
  if (readError_ != asio::error::eof && !connectionLost(readError_)) raiseSocketError(readError_);
}

void ClientSocket::close() {
  asio::error_code error;
  socket_.close(error);
  if (error) raiseSocketError(error);
}

}  // namespace vusk
