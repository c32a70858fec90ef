// setup_vuskforum --setup on the child side of a pseudo-terminal, run as a
// shell runs a job or as the session's leader, and all it shows.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "setup_fixture.h"

namespace vusk::test {

// A guard against a hang only: each awaited output or change comes well
// within it.
inline constexpr std::chrono::seconds kTerminalPatience{60};

// How the program runs on its terminal.
enum class Control {
  // In a process group of its own in the foreground, with the session's
  // leader as its parent, as a shell runs a job: a stop signal stops it.
  shellJob,
  // As the session's leader itself: its process group is orphaned, and
  // the system ignores the default action of a stop signal.
  sessionLeader,
};

class TerminalRun {
 public:
  // Starts the program in dir. ignored: a signal that the program starts
  // with ignored, or 0.
  explicit TerminalRun(const ScratchDir& dir, Control control = Control::sessionLeader,
                       int ignored = 0);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  pid_t program() const { return program_; }
  const std::string& screen() const { return screen_; }

  // Reads the screen until it ends with text; false when the program ends
  // or nothing comes for kTerminalPatience (a prompt that never came).
  bool waitFor(const std::string& text);

  // Types a line as a user would.
  void type(const std::string& line);

  // Returns the terminal's settings as the program's side has them.
  termios settings() const;
  bool echoes() const { return (settings().c_lflag & ECHO) != 0; }

  // Changes the terminal's local modes as another program on it would.
  void setLocalModes(tcflag_t on, tcflag_t off);

  // Returns whether the program is stopped.
  bool stopped() const;

  // Returns the program's wait status once it has ended, after reading the
  // rest of what it shows.
  int finish();

 private:
  // Appends what the terminal shows next to the screen; false at its end
  // (EIO once the program has ended) or after kTerminalPatience.
  bool readMore();
  [[noreturn]] void runLeader(const ScratchDir& dir, int report);
  [[noreturn]] static void execProgram(const ScratchDir& dir);

  Control control_;
  int master_ = -1;
  int report_ = -1;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  std::string screen_;
};

}  // namespace vusk::test
