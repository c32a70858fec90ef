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

#include <algorithm>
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
  bool want(std::size_t n) {
    if (mode_ == Mode::idle) return open(n);
    if (n != wanted_) misuse("asked for another length in the middle of a receive");
    return met();
  }

  // Returns where the stream's next bytes go; never empty.
  // REQUIRES: want() returned false and nothing arrived since.
  std::span<std::uint8_t> space() {
    if (mode_ == Mode::idle || met()) misuse("space asked for without an unmet receive");
    if (mode_ == Mode::own) return ownSpace();
    return {readAhead_.data() + readEnd_, readAhead_.size() - readEnd_};
  }

  // Records that the stream wrote `count` more bytes to the start of
  // space(); returns true once the open receive is met.
  // REQUIRES: 0 < count <= space().size().
  bool arrived(std::size_t count) {
    if (count == 0 || mode_ == Mode::idle || met()) misuse("bytes arrived unasked");
    if (mode_ == Mode::readAhead) {
      if (count > readAhead_.size() - readEnd_) misuse("more bytes than space");
      readEnd_ += count;
    } else {
      if (count > own_.size() - ownFilled_) misuse("more bytes than space");
      ownFilled_ += count;
    }
    return met();
  }

  // Records the end of the stream (closed, reset or failed): the open
  // receive and every later one are met with whatever is buffered.
  void end() noexcept { ended_ = true; }
  bool ended() const noexcept { return ended_; }

  // Returns the bytes of the receive and closes it: n bytes, fewer only
  // after end(). The view is valid until the next want().
  // REQUIRES: want() returned true, or arrived() did.
  ByteView take() {
    if (mode_ == Mode::idle || !met()) misuse("receive taken before it was met");
    const Mode mode = mode_;
    mode_ = Mode::idle;
    if (mode == Mode::own) return {own_.data(), ownFilled_};
    const std::size_t given = std::min(wanted_, readEnd_ - readStart_);
    const ByteView bytes(readAhead_.data() + readStart_, given);
    readStart_ += given;
    // Emptied: the next bytes go to the front, with nothing to move.
    if (readStart_ == readEnd_) readStart_ = readEnd_ = 0;
    return bytes;
  }

  // Returns the number of bytes arrived and not yet taken.
  std::size_t buffered() const noexcept {
    return readEnd_ - readStart_ + (mode_ == Mode::own ? ownFilled_ : 0);
  }

  // Forgets every byte and the end of the stream, for a new stream.
  void reset() noexcept;

 private:
  enum class Mode { idle, readAhead, own };

  bool met() const noexcept {
    if (ended_) return mode_ != Mode::idle;
    switch (mode_) {
      case Mode::readAhead:
        return readEnd_ - readStart_ >= wanted_;
      case Mode::own:
        return ownFilled_ == wanted_;
      case Mode::idle:
        break;
    }
    return false;
  }
  // Opens a receive of n bytes; returns met().
  bool open(std::size_t n);
  // Returns the space of a long receive, grown when it is full.
  std::span<std::uint8_t> ownSpace();
  // Raises AssertionDefect for a broken REQUIRES.
  [[noreturn]] static void misuse(const char* what);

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
