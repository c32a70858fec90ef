// The heap memory a result set takes while it is decoded, counted against
// a bound. A reply of one-byte values decodes to some seventy times its
// size, so a payload within its own bound could still exhaust memory; the
// count refuses it first, as an orderly error.
//
// Counted: every block that the decoded result allocates, each as the
// allocator takes it (the request and its 8-byte header, rounded up to
// 16): the arrays of column names, column kinds and rows, each row's
// array of texts, and each text's own buffer when the text does not fit
// inside its string. Each block is counted before it is allocated, except
// the short texts of numbers and counts (a few dozen bytes at most).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vusk {

class ResultMemory {
 public:
  // REQUIRES: bound < 2^62, so that no count can overflow.
  explicit ResultMemory(std::uint64_t bound) noexcept : bound_(bound) {}

  // Returns what one allocation of `bytes` takes from the heap; 0 for 0,
  // which allocates nothing.
  static constexpr std::uint64_t blockSize(std::uint64_t bytes) noexcept {
    constexpr std::uint64_t kHeader = 8;
    constexpr std::uint64_t kAlignment = 16;
    return bytes == 0 ? 0 : (bytes + kHeader + kAlignment - 1) / kAlignment * kAlignment;
  }

  // Returns what the buffer of a text of `capacity` bytes takes from the
  // heap: 0 when the text fits inside its string.
  static std::uint64_t textBlockSize(std::size_t capacity) noexcept {
    return capacity > std::string().capacity() ? blockSize(capacity + 1) : 0;
  }

  // Adds `bytes` to the count. Raises IOError "Reply too large: ..."
  // naming the bound when the count passes it.
  void take(std::uint64_t bytes) {
    used_ += bytes;
    if (used_ > bound_) raiseTooLarge();
  }

 private:
  [[noreturn]] void raiseTooLarge() const;

  std::uint64_t bound_;
  std::uint64_t used_ = 0;
};

}  // namespace vusk
