/*
 * Decides where the bytes of each receive are held. open() picks between the shared read-ahead
 * buffer and a buffer made for one long receive, ownSpace() enlarges the latter whenever it has
 * filled up, and reset() goes back to idle but keeps the read-ahead allocation.
 */
#include "quelmdb_client/receive_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/errors.h"

namespace vusk {

bool ReceiveBuffer::open(std::size_t n) {
  // A long receive's buffer is not kept for the next one.
  if (!own_.empty()) {
    own_ = Bytes();
    ownFilled_ = 0;
  }
  wanted_ = n;
  const std::size_t held = readEnd_ - readStart_;
  // After the end of the stream nothing more can arrive, so even a longer n is answered from what
  // is held.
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
  // The held bytes now count in ownFilled_; left here too, buffered() would count them twice.
  readStart_ = readEnd_ = 0;
  return false;
}

std::span<std::uint8_t> ReceiveBuffer::ownSpace() {
  // With a read-ahead of 65536, 200000 bytes wanted and 100 held, the sizes are 65636, 131272 and
  // 200000.
  if (ownFilled_ == own_.size()) {
    // Exactly this much: reserve, unlike resize, does not round up.
    const std::size_t size =
        std::min(wanted_, std::max(2 * ownFilled_, ownFilled_ + readAheadSize_));
    own_.reserve(size);
    own_.resize(size);
  }
  return {own_.data() + ownFilled_, own_.size() - ownFilled_};
}

void ReceiveBuffer::reset() noexcept {
  mode_ = Mode::idle;
  ended_ = false;
  readStart_ = readEnd_ = 0;
  own_ = Bytes();
  ownFilled_ = 0;
}

void ReceiveBuffer::misuse(const char* what) {
  throw AssertionDefect(std::string("ReceiveBuffer: ") + what);
}

}  // namespace vusk
