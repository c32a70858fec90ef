// Standard output as both programs use it: every message line is written
// whole, by length (a NUL byte inside comes out), and flushed at once.
#pragma once

#include <string_view>

namespace vusk {

// Writes text and a line feed to standard output and flushes it. A failed
// write is not reported: the programs' messages are best effort.
void printLine(std::string_view text) noexcept;

// Writes text whole to standard error, unbuffered. A failed write is not
// reported: there is nowhere left to report it.
void writeStandardError(std::string_view text) noexcept;

}  // namespace vusk
