/*
 * Turns errno values and failed conditions into exceptions, and formats and writes the report of
 * an unhandled one. Thrown OS errors and errno messages share the wording of osErrorText.
 */
#include "common/errors.h"

#include <cstdio>
#include <cstring>

#include "common/console.h"

namespace vusk {

std::string osErrorText(int errorNumber) {
  if (errorNumber == 0) return "unknown OS error";
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in buffer.
  const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
  return text;
}

std::string errnoMessage(int errorNumber) {
  // For example, 2 gives: errno: 2 `No such file or directory`.
  return "errno: " + std::to_string(errorNumber) + " `" + osErrorText(errorNumber) + "`";
}

void raiseOSError(int errorNumber) { throw OSError(osErrorText(errorNumber)); }

void check(bool condition, std::string_view conditionText) {
  if (!condition) throw AssertionDefect(std::string(conditionText));
}

std::string unhandledReport(std::string_view message, std::string_view typeName) {
  std::string line = "Error: unhandled exception: ";
  line.append(message);
  line.append(" [");
  line.append(typeName);
  line.append("]\n");
  return line;
}

void writeUnhandledReport(std::string_view message, std::string_view typeName) noexcept {
  // Building the line allocates and may throw; an exception leaving this noexcept function would
  // terminate the program.
  try {
    // Buffered output goes first, since the report bypasses stdio and would overtake it.
    std::fflush(stdout);
    writeStandardError(unhandledReport(message, typeName));
  } catch (...) {
    // Nothing more can be reported.
  }
}

}  // namespace vusk
