// A socket read on Asio 1.22.1's epoll reactor that tells the reactor when
// it has drained the socket. Built only where VUSK_ASIO_FAST_PATH is 1.
//
// Asio registers sockets edge-triggered. Before it waits for a read it
// tries the read at once, unless no readiness event has come since a read
// reported the socket drained ("exhausted"); its own reads report that
// only at the end of the stream. After a query has gone out, that first
// try is bound to find nothing: the answer cannot have come yet.
//
// This read reports the socket drained when it got fewer bytes than asked
// and the kernel's hint (TCP_INQ) says nothing is left: no byte and no end
// of stream. Bytes, an end of stream or a reset that arrive later raise a
// fresh event, and any event lets the reactor try at once again. One case
// leaves no trace in the hint: a reset that came before the read, behind
// its bytes. A send on such a socket fails, so the hint is trusted only
// for the first read after a send went through; every other read is
// tried by the caller first (ClientSocket::readReady).
#pragma once

#include "quelmdb_client/internal/asio_fast_path.h"

#if VUSK_ASIO_FAST_PATH

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

// After the public headers: on their own these do not compile.
#include <asio/detail/reactor.hpp>
#include <asio/detail/reactor_op.hpp>

namespace vusk {

// Asio's TCP socket, with a look at its registration in the reactor.
class TcpSocket : public asio::ip::tcp::socket {
 public:
  using asio::ip::tcp::socket::socket;
  asio::detail::reactor::per_descriptor_data& reactorData() noexcept {
    return impl_.get_implementation().reactor_data_;
  }
};

// Asks the kernel to attach the TCP_INQ hint to every read of the socket;
// returns false when it refuses (the reads then never report a drained
// socket).
bool enableQueueHints(int descriptor) noexcept;

// One read at a time, reused for every read of its socket: it needs no
// allocation of its own.
class DrainingRead : private asio::detail::reactor_op {
 public:
  // What co_await on the read resumes with.
  using Handler = asio::async_result<asio::use_awaitable_t<>, void(std::size_t)>::handler_type;

  // The reads go to the reactor of `loop`, which its sockets use.
  explicit DrainingRead(asio::io_context& loop);

  // Reads into `into` once the socket has bytes, then resumes the handler
  // with the count: 0 with `error` set for the end of the stream or a
  // failure. `error` is written before the handler resumes. The reactor
  // may try the read at once; `noTryNow` forbids that (the caller has
  // just found the socket empty). `queueHints`: the socket has
  // enableQueueHints. REQUIRES: no read of this object in progress; into,
  // error and socket outlive the read; into non-empty.
  void start(TcpSocket& socket, std::span<std::uint8_t> into, std::error_code& error,
             Handler handler, bool noTryNow, bool queueHints);

 private:
  static status perform(asio::detail::reactor_op* base);
  static void complete(void* owner, asio::detail::scheduler_operation* base,
                       const std::error_code& ignored, std::size_t ignoredCount);

  asio::detail::reactor& reactor_;
  int descriptor_ = -1;
  std::span<std::uint8_t> into_;
  std::error_code* error_ = nullptr;
  bool noTryNow_ = false;  // set only while the reactor takes the read
  bool queueHints_ = false;
  std::optional<Handler> handler_;
};

}  // namespace vusk

#endif  // VUSK_ASIO_FAST_PATH
