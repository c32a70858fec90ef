/*
 * Loops over the system's read and write so that an interrupting signal only repeats the call.
 */
#include "common/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace vusk {

ssize_t readRetrying(int fd, char* buffer, std::size_t size) noexcept {
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

int writeAll(int fd, std::string_view bytes) noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this exit, a write that keeps taking nothing would leave done unchanged and loop
    // forever.
    if (put == 0) return kNothingWritten;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace vusk
