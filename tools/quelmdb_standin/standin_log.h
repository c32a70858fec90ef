// The server's lines on standard error: the one line that tells that it
// listens, and diagnostic lines written only when verbose logging is on.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vusk {

class StandinLog {
 public:
  // Writes to `out` when `verbose`; REQUIRES: `out` outlives the log.
  StandinLog(std::ostream& out, bool verbose) : out_(out), verbose_(verbose) {}

  bool verbose() const noexcept { return verbose_; }

  // Writes "quelmdb_standin: <text>" and a line feed, flushed, when verbose.
  void line(std::string_view text) const;

  // Writes `text` as it is and a line feed, flushed, verbose or not.
  void announce(std::string_view text) const;

 private:
  std::ostream& out_;
  bool verbose_;
};

// Returns `text` with each control byte (below 0x20, and 0x7F) and each
// backslash written as an escape, so that a statement stays on one line.
std::string printableText(std::string_view text);

}  // namespace vusk
