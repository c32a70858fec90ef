/*
 * Splits the bytes of a descriptor into lines through one buffer. readLine looks for a line feed
 * in the unread part and calls fill for more until one turns up or input ends.
 */
#include "setup_vuskforum/line_input.h"

#include <cerrno>

#include "common/descriptor_io.h"
#include "common/errors.h"

namespace vusk {
namespace {

constexpr std::size_t kReadChunk = 4096;

}  // namespace

bool LineReader::fill() {
  if (atEnd_) return false;
  if (flushBeforeWait_ != nullptr) std::fflush(flushBeforeWait_);
  // Drop what has been handed out, so the buffer holds one line at most.
  buffer_.erase(0, start_);
  start_ = 0;
  const std::size_t oldSize = buffer_.size();
  buffer_.resize(oldSize + kReadChunk);
  const ssize_t n = readRetrying(fd_, buffer_.data() + oldSize, kReadChunk);
  // Saved at once, before a later call can change errno.
  const int readError = errno;
  buffer_.resize(oldSize + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n < 0) throw IOError(errnoMessage(readError));
  if (n == 0) atEnd_ = true;
  return n > 0;
}

std::optional<std::string> LineReader::readLine() {
  std::size_t searchFrom = start_;
  while (true) {
    const std::size_t lineFeed = buffer_.find('\n', searchFrom);
    if (lineFeed != std::string::npos) {
      std::size_t end = lineFeed;
      if (end > start_ && buffer_[end - 1] == '\r') --end;
      std::string line = buffer_.substr(start_, end - start_);
      start_ = lineFeed + 1;
      return line;
    }
    // Kept relative to start_, since fill moves the unread bytes to the front: with start_ 5 and
    // 12 bytes held, 7 are searched and the search resumes at 7.
    const std::size_t searched = buffer_.size() - start_;
    if (!fill()) break;
    searchFrom = start_ + searched;
  }
  if (start_ == buffer_.size()) return std::nullopt;
  std::string line = buffer_.substr(start_);
  start_ = buffer_.size();
  return line;
}

}  // namespace vusk
