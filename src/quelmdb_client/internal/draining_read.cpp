/*
 * Runs one socket read as a reactor operation. start() parks the destination, the error slot and
 * the handler in the object and queues the object itself. The reactor calls perform() until it
 * returns something other than not_done, and the loop then runs complete(), which resumes the
 * handler. Between those two steps the outcome lives in ec_ and bytes_transferred_.
 */
#include "quelmdb_client/internal/draining_read.h"

#if VUSK_ASIO_FAST_PATH

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <asio/error.hpp>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vusk {

namespace {

// Returns the TCP_INQ hint of a read: the bytes left in the queue, or 1
// when none is left but the end of the stream is; -1 without the hint.
int queueHint(const msghdr& message) noexcept {
  for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_TCP && c->cmsg_type == TCP_CM_INQ) {
      int left = 0;
      // Copied out bytewise, since control data carries no alignment promise for an int.
      std::memcpy(&left, CMSG_DATA(c), sizeof left);
      return left;
    }
  }
  return -1;
}

}  // namespace

bool enableQueueHints(int descriptor) noexcept {
  const int on = 1;
  return ::setsockopt(descriptor, SOL_TCP, TCP_INQ, &on, sizeof on) == 0;
}

DrainingRead::DrainingRead(asio::io_context& loop)
    : reactor_op(std::error_code(), &DrainingRead::perform, &DrainingRead::complete),
      reactor_(asio::use_service<asio::detail::reactor>(loop)) {}

void DrainingRead::start(TcpSocket& socket, std::span<std::uint8_t> into, std::error_code& error,
                         Handler handler, bool noTryNow, bool queueHints) {
  descriptor_ = socket.native_handle();
  into_ = into;
  error_ = &error;
  queueHints_ = queueHints;
  handler_.emplace(std::move(handler));
  // The object is reused, so the outcome of the previous read must go before perform() can run.
  ec_ = std::error_code();
  bytes_transferred_ = 0;
  noTryNow_ = noTryNow;
  reactor_.start_op(asio::detail::reactor::read_op, descriptor_, socket.reactorData(), this,
                    /*is_continuation=*/false, /*allow_speculative=*/true);
  // Cleared once the reactor has taken the read: left set, perform() would answer not_done to each
  // readiness event and the read would never finish.
  noTryNow_ = false;
}

asio::detail::reactor_op::status DrainingRead::perform(asio::detail::reactor_op* base) {
  DrainingRead* read = static_cast<DrainingRead*>(base);
  if (read->noTryNow_) return not_done;
  iovec part{read->into_.data(), read->into_.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  for (;;) {
    // Set anew on each pass, as recvmsg writes the control length back into the message.
    message.msg_control = read->queueHints_ ? control : nullptr;
    message.msg_controllen = read->queueHints_ ? sizeof control : 0;
    const ssize_t got = ::recvmsg(read->descriptor_, &message, 0);
    if (got > 0) {
      read->bytes_transferred_ = static_cast<std::size_t>(got);
      // With room for 4096 bytes, 100 read and a hint of 0 count as drained. A full 4096, a hint
      // of 1 or no hint (-1) gives plain done, so the reactor may try the next read at once.
      const bool drained = read->queueHints_ && read->bytes_transferred_ < read->into_.size() &&
                           queueHint(message) == 0;
      return drained ? done_and_exhausted : done;
    }
    // Zero means the end of the stream only because the destination is never empty.
    if (got == 0) {
      read->ec_ = asio::error::eof;
      return done_and_exhausted;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return not_done;
    read->ec_ = std::error_code(errno, asio::error::get_system_category());
    return done;
  }
}

void DrainingRead::complete(void* owner, asio::detail::scheduler_operation* base,
                            const std::error_code&, std::size_t) {
  DrainingRead* read = static_cast<DrainingRead*>(base);
  // Taken out first: resuming the reader, or dropping it, may end the
  // client that holds this object.
  Handler handler = std::move(*read->handler_);
  read->handler_.reset();
  if (owner == nullptr) return;  // the loop is being destroyed; so is the reader
  *read->error_ = read->ec_;
  std::move(handler)(read->bytes_transferred_);
}

}  // namespace vusk

#endif  // VUSK_ASIO_FAST_PATH
