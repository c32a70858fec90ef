// Reading the user's answers line by line from a file descriptor.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace vusk {

// A buffered reader of lines over one descriptor. It must be the only
// reader of that descriptor: bytes read past a line stay in its buffer
// for the next call.
class LineReader {
 public:
  // Reads from fd. When flushBeforeWait is not null it is flushed before
  // each read that may block, as a terminal shows its prompt before the
  // answer is typed.
  explicit LineReader(int fd, std::FILE* flushBeforeWait = nullptr) noexcept
      : fd_(fd), flushBeforeWait_(flushBeforeWait) {}

  // Returns the next line without its line feed and without a carriage
  // return directly before that; a last line without a line feed counts.
  // nullopt at end of input before any byte. IOError when reading fails.
  std::optional<std::string> readLine();

  // Returns the descriptor read from.
  int fd() const noexcept { return fd_; }

 private:
  // Appends what one read gives to the buffer; returns false at end of input.
  bool fill();

  int fd_;
  std::FILE* flushBeforeWait_;
  std::string buffer_;
  std::size_t start_ = 0;  // first unread byte of buffer_
  bool atEnd_ = false;
};

}  // namespace vusk
