// The client's connection behind its public face: the TCP socket on the
// event loop, the bytes read ahead of the reader, and the state of the
// operations that use them.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include "quelmdb_client/future.h"
#include "quelmdb_client/internal/asio_fast_path.h"
#include "quelmdb_client/query_result.h"
#include "quelmdb_client/receive_buffer.h"
#include "quelmdb_client/wire_kinds.h"

#if VUSK_ASIO_FAST_PATH
#include "quelmdb_client/internal/draining_read.h"
#endif

namespace vusk {

#if !VUSK_ASIO_FAST_PATH
using TcpSocket = asio::ip::tcp::socket;
#endif

class ClientSocket {
 public:
  // Makes the socket: IPv4, TCP, non-blocking, close-on-exec, registered
  // with the loop. Raises OSError when the operating system refuses it.
  explicit ClientSocket(asio::io_context& loop);
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  asio::io_context& loop() noexcept { return loop_; }

  // Connects to the addresses in turn until one accepts. A socket whose
  // earlier connect failed is replaced by a fresh one first; a socket that
  // is already connected is never replaced (the OS refuses: OSError).
  // Raises the OSError of the last address tried; OSError for a socket
  // that close() has released. REQUIRES: !addresses.empty().
  asio::awaitable<void> connectTo(std::vector<asio::ip::tcp::endpoint> addresses);

  // Writes what the socket takes at once, without waiting; returns how
  // many bytes that was. A reset or broken connection counts as sent: all
  // of them. Other failures raise OSError; no signal is raised.
  std::size_t sendNow(ByteView message);

  // Writes every byte, waiting whenever the socket is full; otherwise as
  // sendNow. REQUIRES: the bytes stay alive until the returned awaitable
  // has finished.
  asio::awaitable<void> sendAll(ByteView message);

  // The bytes read from the socket and not yet handed out.
  ReceiveBuffer& received() noexcept { return received_; }

  // Reads into received().space() at once where bytes may be waiting
  // that the loop would not announce; returns false when it did not read
  // or found nothing, and readSome must wait for them. Hand the count to
  // recordRead when it returns true.
  // REQUIRES: received().want() returned false and nothing arrived since.
  bool readReady(std::size_t& count);

  // One read into received().space(), waiting for the socket while
  // nothing has arrived; resumes with the count (0 at the end of the
  // stream or after a failure). Hand that count to recordRead.
  // REQUIRES: readReady returned false just before.
  asio::awaitable<std::size_t> readSome();

  // Records what a read delivered in received(). The end of the stream
  // (closed or reset by the peer) ends the received() stream; any other
  // failure ends it too and raises OSError, once: every later receive is
  // met at once with what is left.
  void recordRead(std::size_t count);

  // Withdraws the socket from the loop and closes it; does nothing when it
  // is already closed. Raises OSError when closing fails (the descriptor
  // is released all the same).
  void close();

  // Brackets an operation in progress (Client::busy).
  void operationStarted() noexcept { ++operationsInProgress_; }
  void operationEnded() noexcept { --operationsInProgress_; }
  bool busy() const noexcept { return operationsInProgress_ > 0; }

  // See Client::outOfStep.
  bool outOfStep() const noexcept { return outOfStep_; }
  void markOutOfStep() noexcept { outOfStep_ = true; }

  // The buffer of the query message, kept for the next one.
  Bytes& message() noexcept { return message_; }
  // The future of the last answer, whose state the next one reuses once
  // nobody holds it (Future::reusing).
  Future<QueryResult>& spareAnswer() noexcept { return spareAnswer_; }

 private:
  // Puts a fresh socket in place of one whose connect failed.
  void replaceSocket();

  asio::io_context& loop_;
  TcpSocket socket_;
  bool connectFailed_ = false;  // the socket's last connect attempt failed
  bool outOfStep_ = false;
  std::size_t operationsInProgress_ = 0;
  ReceiveBuffer received_;
  std::error_code readError_;  // the outcome of the last read
#if VUSK_ASIO_FAST_PATH
  DrainingRead read_;
  bool queueHints_ = false;     // the kernel hints what a read left behind
  bool sentSinceRead_ = false;  // a send went through since the last read began
  bool foundEmpty_ = false;     // readReady found nothing just now
#endif
  Bytes message_;
  Future<QueryResult> spareAnswer_;
};

}  // namespace vusk
