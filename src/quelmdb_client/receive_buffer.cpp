#include "quelmdb_client/receive_buffer.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"

namespace vusk {

bool ReceiveBuffer::want(std::size_t n) {
  if (mode_ != Mode::idle) {
    check(n == wanted_, "ReceiveBuffer asked for another length in the middle of a receive");
    return met();
  }
  // A long receive's buffer is not kept for the next one.
  if (!own_.empty()) {
    own_ = Bytes();
    ownFilled_ = 0;
  }
  wanted_ = n;
  const std::size_t held = readEnd_ - readStart_;
  if (held >= n || ended_ || n <= readAheadSize_) {
    mode_ = Mode::readAhead;
    if (held < n && !ended_) {
      if (readAhead_.empty()) readAhead_.resize(readAheadSize_);
      // The rest must fit behind what is held.
      if (readAheadSize_ - readStart_ < n) {
        std::memmove(readAhead_.data(), readAhead_.data() + readStart_, held);
        readStart_ = 0;
        readEnd_ = held;
      }
    }
    return met();
  }
  mode_ = Mode::own;
  own_.reserve(std::min(n, std::max(2 * held, held + readAheadSize_)));
  own_.assign(readAhead_.begin() + static_cast<std::ptrdiff_t>(readStart_),
              readAhead_.begin() + static_cast<std::ptrdiff_t>(readEnd_));
  ownFilled_ = held;
  readStart_ = readEnd_ = 0;
  return false;
}

std::span<std::uint8_t> ReceiveBuffer::space() {
  check(mode_ != Mode::idle && !met(), "ReceiveBuffer space asked for without an unmet receive");
  if (mode_ == Mode::readAhead) {
    return {readAhead_.data() + readEnd_, readAhead_.size() - readEnd_};
  }
  if (ownFilled_ == own_.size()) {
    // Exactly this much: reserve, unlike resize, does not round up.
    const std::size_t size =
        std::min(wanted_, std::max(2 * ownFilled_, ownFilled_ + readAheadSize_));
    own_.reserve(size);
    own_.resize(size);
  }
  return {own_.data() + ownFilled_, own_.size() - ownFilled_};
}

bool ReceiveBuffer::arrived(std::size_t count) {
  check(count > 0 && mode_ != Mode::idle && !met(), "ReceiveBuffer: bytes arrived unasked");
  if (mode_ == Mode::readAhead) {
    check(count <= readAhead_.size() - readEnd_, "ReceiveBuffer: more bytes than space");
    readEnd_ += count;
  } else {
    check(count <= own_.size() - ownFilled_, "ReceiveBuffer: more bytes than space");
    ownFilled_ += count;
  }
  return met();
}

ByteView ReceiveBuffer::take() {
  check(mode_ != Mode::idle && met(), "ReceiveBuffer: receive taken before it was met");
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

std::size_t ReceiveBuffer::buffered() const noexcept {
  return readEnd_ - readStart_ + (mode_ == Mode::own ? ownFilled_ : 0);
}

void ReceiveBuffer::reset() noexcept {
  mode_ = Mode::idle;
  ended_ = false;
  readStart_ = readEnd_ = 0;
  own_ = Bytes();
  ownFilled_ = 0;
}

bool ReceiveBuffer::met() const noexcept {
  switch (mode_) {
    case Mode::readAhead:
      return ended_ || readEnd_ - readStart_ >= wanted_;
    case Mode::own:
      return ended_ || ownFilled_ == wanted_;
    case Mode::idle:
      break;
  }
  return false;
}

}  // namespace vusk
