// The terminal's echo switched off for the time of one password read.
#pragma once

#include <memory>

namespace vusk {

// Switches the echo of the terminal on fd off for its lifetime; on anything
// but a terminal it does nothing. While the echo is off, a signal that ends
// the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT) first applies the settings
// found at construction again; a stop (SIGTSTP, SIGTTIN, SIGTTOU) applies
// them before the process stops, and the echo goes off again when it goes
// on in the foreground (also after SIGCONT). Signals that were ignored stay
// ignored. One instance at a time per process.
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Applies the settings found at construction again, once, and puts the
  // previous signal handlers back.
  void restore() noexcept;

 private:
  struct PreviousHandlers;
  std::unique_ptr<PreviousHandlers> previous_;
};

}  // namespace vusk
