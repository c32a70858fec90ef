// Signals at a password prompt of --setup on a pseudo-terminal: the
// terminal shows the echo again whenever the program ends or stops there,
// and the password stays hidden once it goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "setup_fixture.h"

namespace vusk::setup_test {
namespace {

// A guard against a hang only: each awaited change comes well within it.
constexpr std::chrono::seconds kPatience{30};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Reads n bytes from fd; false at its end or after kPatience without them.
bool readExactly(int fd, void* into, std::size_t n) {
  auto* bytes = static_cast<char*>(into);
  while (n > 0) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(kPatience.count() * 1000)) <= 0) return false;
    const ssize_t got = ::read(fd, bytes, n);
    if (got <= 0) return false;
    bytes += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// How the program runs on its terminal.
enum class Control {
  // In a process group of its own in the foreground, with the session's
  // leader as its parent, as a shell runs a job: a stop signal stops it.
  shellJob,
  // As the session's leader itself: its process group is orphaned, and
  // the system ignores the default action of a stop signal.
  sessionLeader,
};

// setup_vuskforum --setup on a pseudo-terminal, and all it shows.
class TerminalJob {
 public:
  // ignored: a signal that the program starts with ignored, or 0.
  TerminalJob(const ScratchDir& dir, Control control, int ignored = 0) : control_(control) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << errno;
    leader_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (leader_ == 0) {
      ::close(report[0]);
      if (ignored != 0) std::signal(ignored, SIG_IGN);
      runLeader(dir, control, report[1]);
    }
    ::close(report[1]);
    report_ = report[0];
    if (leader_ < 0) ADD_FAILURE() << "forkpty: " << errno;
    if (!readExactly(report_, &program_, sizeof program_)) ADD_FAILURE() << "no program started";
  }
  ~TerminalJob() {
    if (program_ > 0 && !ended_) ::kill(program_, SIGKILL);
    if (leader_ > 0 && !ended_) {
      ::kill(leader_, SIGKILL);
      ::waitpid(leader_, nullptr, 0);
    }
    ::close(report_);
    if (master_ >= 0) ::close(master_);
  }
  TerminalJob(const TerminalJob&) = delete;
  TerminalJob& operator=(const TerminalJob&) = delete;

  pid_t program() const { return program_; }
  const std::string& screen() const { return screen_; }

  // Reads the screen until it ends with text; false when the program ends
  // or nothing comes for kPatience.
  bool waitFor(const std::string& text) {
    while (!screen_.ends_with(text)) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(kPatience.count() * 1000)) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Types a line as a user would.
  void type(const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Answers the questions of the dialogue up to the password prompt given.
  void answerUpTo(const std::string& passwordPrompt) {
    const std::vector<std::pair<std::string, std::string>> before = {
        {"Forum full name: ", "F"},
        {"Forum short name: ", "F"},
        {"Forum hostname: ", "f.example"},
        {"Admin username: ", "boss"},
        {"Admin password: ", "hidden-admin-pw"},
        {"Admin email: ", "boss@f.example"},
        {"Recaptcha site key: ", "sk"},
        {"Recaptcha secret key: ", "rk"},
        {"SMTP address (eg: mail.example.com): ", "smtp.f.example"},
        {"SMTP user: ", "mailer"},
        {"SMTP pass: ", "hidden-smtp-pw"},
    };
    for (const auto& [prompt, answer] : before) {
      ASSERT_TRUE(waitFor(prompt)) << screen_;
      if (prompt == passwordPrompt) return;
      type(answer);
    }
    ADD_FAILURE() << "no prompt " << passwordPrompt;
  }

  termios settings() const {
    termios now{};
    // The master side reports the settings of the terminal's side.
    if (::tcgetattr(master_, &now) != 0) ADD_FAILURE() << "tcgetattr: " << errno;
    return now;
  }
  bool echoes() const { return (settings().c_lflag & ECHO) != 0; }

  // Changes the terminal's local modes as another program on it would.
  void setLocalModes(tcflag_t on, tcflag_t off) {
    termios changed = settings();
    changed.c_lflag = (changed.c_lflag | on) & ~off;
    if (::tcsetattr(master_, TCSANOW, &changed) != 0) ADD_FAILURE() << "tcsetattr: " << errno;
  }

  bool stopped() const {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && line.size() > nameEnd + 2 && line[nameEnd + 2] == 'T';
  }

  // Returns the program's wait status once it has ended.
  int finish() {
    int status = -1;
    if (control_ == Control::shellJob) {
      if (!readExactly(report_, &status, sizeof status)) ADD_FAILURE() << "no status";
      ::waitpid(leader_, nullptr, 0);
    } else {
      ::waitpid(leader_, &status, 0);
    }
    ended_ = true;
    return status;
  }

 private:
  [[noreturn]] void runLeader(const ScratchDir& dir, Control control, int report) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (control == Control::sessionLeader) {
      const pid_t self = ::getpid();
      (void)!::write(report, &self, sizeof self);
      execProgram(dir);
    }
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
      execProgram(dir);
    }
    ::setpgid(job, job);
    (void)!::write(report, &job, sizeof job);
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    (void)!::write(report, &status, sizeof status);
    ::_exit(0);
  }

  [[noreturn]] static void execProgram(const ScratchDir& dir) {
    if (::chdir(dir.path().c_str()) == 0) {
      ::execl(SETUP_VUSKFORUM_PATH, "setup_vuskforum", "--setup", static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }

  Control control_ = Control::shellJob;
  int master_ = -1;
  int report_ = -1;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  std::string screen_;
};

TEST(PasswordSignalTest, AnEndingSignalRestoresTheEchoAndEndsTheProgramByThatSignal) {
  const struct {
    int signal;
    const char* prompt;
  } cases[] = {
      {SIGINT, "Admin password: "},  {SIGTERM, "Admin password: "}, {SIGHUP, "Admin password: "},
      {SIGQUIT, "Admin password: "}, {SIGINT, "SMTP pass: "},       {SIGTERM, "SMTP pass: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + c.prompt);
    ScratchDir dir;
    TerminalJob job(dir, Control::shellJob);
    job.answerUpTo(c.prompt);
    ASSERT_FALSE(job.echoes());
    ::kill(job.program(), c.signal);
    const int status = job.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_TRUE(job.echoes());
    EXPECT_TRUE(dir.names().empty());
  }
}

TEST(PasswordSignalTest, ASignalIgnoredFromTheStartStaysIgnored) {
  for (const int ignored : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(ignored));
    ScratchDir dir;
    TerminalJob job(dir, Control::shellJob, ignored);
    job.answerUpTo("Admin password: ");
    ::kill(job.program(), ignored);
    // The next prompt needs a return from the kernel, which would have
    // acted on the signal first.
    job.type("hidden-admin-pw");
    ASSERT_TRUE(job.waitFor("Admin password: \r\nAdmin email: ")) << job.screen();
    EXPECT_EQ(job.screen().find("hidden"), std::string::npos) << job.screen();
  }
}

TEST(PasswordSignalTest, AStopShowsTheEchoAndGoingOnHidesThePasswordAgain) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    ScratchDir dir;
    TerminalJob job(dir, Control::shellJob);
    job.answerUpTo("Admin password: ");
    ASSERT_FALSE(job.echoes());
    ::kill(job.program(), stop);
    ASSERT_TRUE(eventually([&] { return job.stopped(); }));
    EXPECT_TRUE(job.echoes());

    ::kill(job.program(), SIGCONT);
    ASSERT_TRUE(eventually([&] { return !job.echoes(); }));
    job.type("hidden-after-stop");
    ASSERT_TRUE(job.waitFor("Admin password: \r\nAdmin email: ")) << job.screen();
    EXPECT_EQ(job.screen().find("hidden"), std::string::npos) << job.screen();

    // The handlers are back after a stop: the end still restores the echo.
    ::kill(job.program(), SIGINT);
    job.finish();
    EXPECT_TRUE(job.echoes());
  }
}

TEST(PasswordSignalTest, AfterAStopThatCannotBeCaughtGoingOnHidesThePasswordAgain) {
  ScratchDir dir;
  TerminalJob job(dir, Control::shellJob);
  job.answerUpTo("SMTP pass: ");
  ::kill(job.program(), SIGSTOP);
  ASSERT_TRUE(eventually([&] { return job.stopped(); }));
  // The shell that took the terminal meanwhile set it up for itself.
  job.setLocalModes(ECHO, 0);
  ::kill(job.program(), SIGCONT);
  ASSERT_TRUE(eventually([&] { return !job.echoes(); }));
  job.type("hidden-after-sigstop");
  ASSERT_TRUE(job.waitFor("SMTP pass: \r\nSMTP sending email address (eg: forum@example.com): "))
      << job.screen();
  EXPECT_EQ(job.screen().find("hidden"), std::string::npos) << job.screen();
}

TEST(PasswordSignalTest, AStopSignalThatDoesNotStopLeavesThePasswordHidden) {
  ScratchDir dir;
  TerminalJob job(dir, Control::sessionLeader);
  job.answerUpTo("Admin password: ");
  // A mark that the saved settings, taken before it was set, wipe out.
  job.setLocalModes(TOSTOP, 0);
  ::kill(job.program(), SIGTSTP);
  ASSERT_TRUE(eventually([&] { return (job.settings().c_lflag & TOSTOP) == 0; }))
      << "the handler never applied the saved settings";
  EXPECT_TRUE(eventually([&] { return !job.echoes(); }));
  EXPECT_FALSE(job.stopped());
  job.type("hidden-after-tstp");
  ASSERT_TRUE(job.waitFor("Admin password: \r\nAdmin email: ")) << job.screen();
  EXPECT_EQ(job.screen().find("hidden"), std::string::npos) << job.screen();
}

}  // namespace
}  // namespace vusk::setup_test
