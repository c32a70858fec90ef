// The bytes of one stream between its reads and their reader: a read-ahead
// buffer that serves receives of exactly n bytes, however the stream
// happens to arrive. No socket: the owner reads from the stream into
// space() and reports what came with arrived() or end(). The client's
// socket and the fuzz target both fill it.
//
// Bytes that arrive beyond a receive stay buffered for the next one. A
// receive longer than the read-ahead buffer gets a buffer of its own:
// what the read-ahead already held is copied into it, and the rest of the
// stream is read straight into it, never past its end. That buffer grows
// as the bytes arrive (at most doubling what is there, or adding one
// read-ahead size), never to an announced length before its bytes exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quelmdb_client/wire_kinds.h"

namespace vusk {

// The read-ahead size the client uses: what one read asks the kernel for.
inline constexpr std::size_t kReadAheadSize = 64 * 1024;

class ReceiveBuffer {
 public:
  // REQUIRES: readAheadSize > 0. Nothing is allocated before the first
  // receive that needs the stream.
  explicit ReceiveBuffer(std::size_t readAheadSize = kReadAheadSize) noexcept
      : readAheadSize_(readAheadSize) {}

  // Asks for the next n bytes of the stream, or goes on asking for them;
  // returns true once they are here or the stream has ended: take() then
  // hands them over. REQUIRES: n is the same while one receive is open.
  bool want(std::size_t n);

  // Returns where the stream's next bytes go; never empty.
  // REQUIRES: want() returned false and nothing arrived since.
  std::span<std::uint8_t> space();

  // Records that the stream wrote `count` more bytes to the start of
  // space(); returns true once the open receive is met.
  // REQUIRES: 0 < count <= space().size().
  bool arrived(std::size_t count);

  // Records the end of the stream (closed, reset or failed): the open
  // receive and every later one are met with whatever is buffered.
  void end() noexcept { ended_ = true; }
  bool ended() const noexcept { return ended_; }

  // Returns the bytes of the receive and closes it: n bytes, fewer only
  // after end(). The view is valid until the next want().
  // REQUIRES: want() returned true, or arrived() did.
  ByteView take();

  // Returns the number of bytes arrived and not yet taken.
  std::size_t buffered() const noexcept;

  // Forgets every byte and the end of the stream, for a new stream.
  void reset() noexcept;

 private:
  enum class Mode { idle, readAhead, own };

  bool met() const noexcept;

  const std::size_t readAheadSize_;
  Mode mode_ = Mode::idle;
  std::size_t wanted_ = 0;
  bool ended_ = false;
  Bytes readAhead_;            // allocated at its first use
  std::size_t readStart_ = 0;  // unread bytes are readAhead_[readStart_, readEnd_)
  std::size_t readEnd_ = 0;
  Bytes own_;  // a receive longer than the read-ahead; its first ownFilled_ bytes are there
  std::size_t ownFilled_ = 0;
};

}  // namespace vusk
