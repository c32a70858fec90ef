#include "setup_vuskforum/echo_off.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace vusk {
namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 3> kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t kCaughtCount = kEndingSignals.size() + kStopSignals.size() + 1;

// The terminal of the password read in progress, where the signal handlers
// can reach it. The process's one piece of global state: only EchoOff sets
// it, before it installs the handlers, and clears it after removing them.
struct PasswordTerminal {
  int fd = -1;
  termios saved{};
  termios silent{};
  // A read is in progress, so the echo belongs off while the process runs
  // in the foreground.
  volatile sig_atomic_t reading = 0;
  // The echo may be off by our doing: the saved settings are due.
  volatile sig_atomic_t silenced = 0;
};

PasswordTerminal passwordTerminal;

// Each handler runs with all of the caught signals blocked: a handler is
// never interrupted by another, and, with SIGTTOU blocked, a change of the
// terminal's settings from the background goes through instead of stopping.
void installHandler(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int caught : kEndingSignals) sigaddset(&action.sa_mask, caught);
  for (const int caught : kStopSignals) sigaddset(&action.sa_mask, caught);
  sigaddset(&action.sa_mask, SIGCONT);
  ::sigaction(sig, &action, previous);
}

void applySaved() {
  if (!passwordTerminal.silenced) return;
  ::tcsetattr(passwordTerminal.fd, TCSADRAIN, &passwordTerminal.saved);
  passwordTerminal.silenced = 0;
}

// In the background the terminal belongs to another program, so the echo
// stays as it is: the read there stops the process by SIGTTIN, and this
// runs again when it is back in the foreground.
void silenceInForeground() {
  if (!passwordTerminal.reading) return;
  if (::tcgetpgrp(passwordTerminal.fd) != ::getpgrp()) return;
  if (::tcsetattr(passwordTerminal.fd, TCSADRAIN, &passwordTerminal.silent) == 0) {
    passwordTerminal.silenced = 1;
  }
}

// Takes the default action of sig, which is blocked while its handler runs:
// raised again, it is delivered the moment it is unblocked.
void takeDefaultAction(int sig) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(sig, &byDefault, nullptr);
  ::raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigset_t before;
  ::sigprocmask(SIG_UNBLOCK, &only, &before);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void onEndingSignal(int sig) {
  applySaved();
  takeDefaultAction(sig);
}

void onStopSignal(int sig) {
  const int savedErrno = errno;
  applySaved();
  takeDefaultAction(sig);
  // Continued, or never stopped: a process group that no shell controls
  // ignores the stop signals' default action.
  installHandler(sig, onStopSignal, nullptr);
  silenceInForeground();
  errno = savedErrno;
}

// Also after SIGSTOP, which cannot be caught, while another program may have
// set the terminal up for itself.
void onContinue(int) {
  const int savedErrno = errno;
  silenceInForeground();
  errno = savedErrno;
}

bool isIgnored(int sig) {
  struct sigaction current {};
  ::sigaction(sig, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

struct EchoOff::PreviousHandlers {
  std::array<int, kCaughtCount> signals{};
  std::array<struct sigaction, kCaughtCount> actions{};
  std::size_t count = 0;

  // A process started with a signal ignored (nohup, or a background job of
  // a shell without job control) keeps ignoring it.
  void take(int sig, void (*handler)(int)) {
    if (isIgnored(sig)) return;
    signals[count] = sig;
    installHandler(sig, handler, &actions[count]);
    ++count;
  }

  void putBack() {
    for (std::size_t i = 0; i < count; ++i) ::sigaction(signals[i], &actions[i], nullptr);
    count = 0;
  }
};

EchoOff::EchoOff(int fd) {
  termios saved;
  if (::tcgetattr(fd, &saved) != 0) return;
  previous_ = std::make_unique<PreviousHandlers>();
  passwordTerminal.fd = fd;
  passwordTerminal.saved = saved;
  passwordTerminal.silent = saved;
  passwordTerminal.silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  passwordTerminal.reading = 1;
  for (const int sig : kEndingSignals) previous_->take(sig, onEndingSignal);
  for (const int sig : kStopSignals) previous_->take(sig, onStopSignal);
  previous_->take(SIGCONT, onContinue);
  // Marked before the change: a signal in between applies settings that
  // are still in force, which does no harm.
  passwordTerminal.silenced = 1;
  if (::tcsetattr(fd, TCSADRAIN, &passwordTerminal.silent) != 0) restore();
}

EchoOff::~EchoOff() { restore(); }

void EchoOff::restore() noexcept {
  if (!previous_) return;
  // First, so that no handler turns the echo off again; a signal from here
  // on applies the saved settings itself as long as they may be due.
  passwordTerminal.reading = 0;
  ::tcsetattr(passwordTerminal.fd, TCSADRAIN, &passwordTerminal.saved);
  passwordTerminal.silenced = 0;
  previous_->putBack();
  previous_.reset();
  passwordTerminal.fd = -1;
  passwordTerminal.saved = termios{};
  passwordTerminal.silent = termios{};
}

}  // namespace vusk
