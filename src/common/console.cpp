#include "common/console.h"

#include <cstdio>

namespace vusk {

void printLine(std::string_view text) noexcept {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vusk
