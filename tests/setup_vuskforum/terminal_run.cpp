/*
 * Starts a program on a pseudo-terminal and collects what it shows. The constructor forks a leader
 * onto the new terminal; the leader either becomes the program or forks it as a foreground job,
 * and reports its pid through a pipe. Reads from the master side gather in screen_, which waitFor
 * compares with the expected text. finish reads to the end, takes the wait status and sets ended_,
 * after which the destructor sends no more signals.
 */
#include "terminal_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

namespace vusk::test {
namespace {

constexpr int kPatienceMilliseconds = static_cast<int>(kTerminalPatience.count() * 1000);

// Reads n bytes from fd; false at its end or after kTerminalPatience without them.
bool readExactly(int fd, void* into, std::size_t n) {
  auto* bytes = static_cast<char*>(into);
  // A read may return fewer bytes than asked for, so each pass asks for the rest. The time limit
  // starts again with each pass.
  while (n > 0) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kPatienceMilliseconds) <= 0) return false;
    const ssize_t got = ::read(fd, bytes, n);
    if (got <= 0) return false;
    bytes += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

TerminalRun::TerminalRun(const ScratchDir& dir, Control control, int ignored) : control_(control) {
  int report[2];
  // O_CLOEXEC keeps the pipe out of the program: both ends close at its exec.
  if (::pipe2(report, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << errno;
  // The child becomes the leader of a new session, with the terminal as its standard input, output
  // and error; the parent gets the master side.
  leader_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (leader_ == 0) {
    ::close(report[0]);
    // An ignored signal stays ignored across fork and exec, so setting it here reaches the program
    // under either control.
    if (ignored != 0) std::signal(ignored, SIG_IGN);
    runLeader(dir, report[1]);
  }
  ::close(report[1]);
  // The parent has closed its own write end by now; otherwise a leader that died early would never
  // show as the end of the pipe.
  report_ = report[0];
  if (leader_ < 0) ADD_FAILURE() << "forkpty: " << errno;
  if (!readExactly(report_, &program_, sizeof program_)) ADD_FAILURE() << "no program started";
}

TerminalRun::~TerminalRun() {
  // After finish the pids have been reaped and may belong to other processes, hence the test of
  // ended_.
  if (program_ > 0 && !ended_) ::kill(program_, SIGKILL);
  if (leader_ > 0 && !ended_) {
    ::kill(leader_, SIGKILL);
    ::waitpid(leader_, nullptr, 0);
  }
  ::close(report_);
  if (master_ >= 0) ::close(master_);
}

bool TerminalRun::waitFor(const std::string& text) {
  // Tested before reading, so text that has already arrived returns at once.
  while (!screen_.ends_with(text)) {
    if (!readMore()) return false;
  }
  return true;
}

void TerminalRun::type(const std::string& line) {
  const std::string bytes = line + "\n";
  ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

termios TerminalRun::settings() const {
  termios now{};
  // The master side reports the settings of the terminal's side.
  if (::tcgetattr(master_, &now) != 0) ADD_FAILURE() << "tcgetattr: " << errno;
  return now;
}

void TerminalRun::setLocalModes(tcflag_t on, tcflag_t off) {
  termios changed = settings();
  // off is applied last, so a bit given in both ends up cleared.
  changed.c_lflag = (changed.c_lflag | on) & ~off;
  if (::tcsetattr(master_, TCSANOW, &changed) != 0) ADD_FAILURE() << "tcsetattr: " << errno;
}

bool TerminalRun::stopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::stringstream text;
  text << stat.rdbuf();
  const std::string line = text.str();
  // The line reads "pid (name) state ...", and the name may itself hold blanks or parentheses, so
  // the last ")" counts. In "12 (a b) T 1" it is at 7 and the state at 9.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && line.size() > nameEnd + 2 && line[nameEnd + 2] == 'T';
}

int TerminalRun::finish() {
  // Reading comes before waiting: a program blocked on a full terminal would never end.
  while (readMore()) {
  }
  int status = -1;
  // A job is the leader's child, so only the leader can wait for it, and its status comes through
  // the pipe.
  if (control_ == Control::shellJob) {
    if (!readExactly(report_, &status, sizeof status)) ADD_FAILURE() << "no status";
    ::waitpid(leader_, nullptr, 0);
  } else {
    ::waitpid(leader_, &status, 0);
  }
  ended_ = true;
  return status;
}

bool TerminalRun::readMore() {
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, kPatienceMilliseconds) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  screen_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void TerminalRun::runLeader(const ScratchDir& dir, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A program ended by a signal such as SIGQUIT then leaves no core file in dir.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  if (control_ == Control::sessionLeader) {
    // exec keeps the pid, so the leader can report its own as the program's.
    const pid_t self = ::getpid();
    (void)!::write(report, &self, sizeof self);
    execProgram(dir);
  }
  // Parent and child both call setpgid, so the group exists whichever of them runs first.
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    // Taking the terminal from the background needs SIGTTOU blocked.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal was set again just above because fork clears it in the child.
    execProgram(dir);
  }
  ::setpgid(job, job);
  (void)!::write(report, &job, sizeof job);
  int status = 0;
  // Without WUNTRACED this returns only when the job has ended, not when it is stopped.
  while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  (void)!::write(report, &status, sizeof status);
  ::_exit(0);
}

void TerminalRun::execProgram(const ScratchDir& dir) {
  if (::chdir(dir.path().c_str()) == 0) {
    ::execl(SETUP_VUSKFORUM_PATH, "setup_vuskforum", "--setup", static_cast<char*>(nullptr));
  }
  ::_exit(127);
}

}  // namespace vusk::test
