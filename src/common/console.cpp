/*
 * Sends ordinary lines through stdio with a flush after each, and error text straight to the
 * descriptor, past stdio's buffer.
 */
#include "common/console.h"

#include <unistd.h>

#include <cstdio>

#include "common/descriptor_io.h"

namespace vusk {

void printLine(std::string_view text) noexcept {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void writeStandardError(std::string_view text) noexcept { (void)writeAll(STDERR_FILENO, text); }

}  // namespace vusk
