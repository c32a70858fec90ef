// Reads and writes on a file descriptor that carry on after a signal has
// interrupted them (EINTR): no caller here has anything else to do then.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace vusk {

// Returns read's result for up to size bytes from fd into buffer, the call
// made again for as long as it fails with EINTR (errno set when negative).
ssize_t readRetrying(int fd, char* buffer, std::size_t size) noexcept;

// What writeAll returns for a write that took no byte, which sets no errno.
inline constexpr int kNothingWritten = -1;

// Writes all of bytes to fd: after a short write the rest, after EINTR the
// same part again. Returns 0 once all is written, else the errno of the
// write that failed, or kNothingWritten.
int writeAll(int fd, std::string_view bytes) noexcept;

}  // namespace vusk
