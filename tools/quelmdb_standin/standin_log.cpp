/*
 * Formats log lines and writes them to the stream given at construction. line() adds the program's
 * prefix and passes its text on to announce(), the one place that writes, while printableText()
 * separately builds an escaped copy.
 */
#include "standin_log.h"

#include "common/hex_text.h"

namespace vusk {

void StandinLog::line(std::string_view text) const {
  if (!verbose_) return;
  std::string whole = "quelmdb_standin: ";
  whole.append(text);
  announce(whole);
}

void StandinLog::announce(std::string_view text) const {
  std::string whole(text);
  whole.push_back('\n');
  out_.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  out_.flush();
}

std::string printableText(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) {
    // Compared unsigned, since a signed char would put UTF-8 bytes from 0x80 up below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      printable += "\\\\";
    } else if (c == '\n') {
      printable += "\\n";
    } else if (c == '\t') {
      printable += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      printable += "\\x";
      appendUpperHex(printable, byte);
    } else {
      printable.push_back(c);
    }
  }
  return printable;
}

}  // namespace vusk
