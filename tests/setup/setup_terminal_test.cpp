// --setup on a pseudo-terminal: the passwords are not echoed, every other
// answer is, and each prompt shows before its answer is typed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "setup_fixture.h"

namespace vusk::setup_test {
namespace {

// The program on the child side of a pseudo-terminal, and all it shows.
class TerminalRun {
 public:
  explicit TerminalRun(const ScratchDir& dir) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::chdir(dir.path().c_str()) == 0) {
        ::execl(SETUP_VUSKFORUM_PATH, "setup_vuskforum", "--setup", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "forkpty: " << errno;
  }
  ~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Reads the screen until it ends with text; false when the program
  // ends or shows nothing new for a long while (a prompt that never came).
  bool waitFor(const std::string& text) {
    while (!screen_.ends_with(text)) {
      if (!readMore()) return false;
    }
    return true;
  }

  // Types a line as a user would.
  void type(const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Returns the exit code once the program has ended, after reading the rest.
  int finish() {
    while (readMore()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& screen() const { return screen_; }

 private:
  bool readMore() {
    pollfd ready{master_, POLLIN, 0};
    // A guard against a hang only: a prompt shows well within it.
    if (::poll(&ready, 1, 60'000) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has ended
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string screen_;
};

TEST(SetupTerminalTest, EchoesTheAnswersButNotThePasswords) {
  StandinProcess server;
  ScratchDir dir;
  TerminalRun terminal(dir);
  const std::vector<std::pair<std::string, std::string>> dialogue = {
      {"Forum full name: ", "Terminal Forum"},
      {"Forum short name: ", "TF"},
      {"Forum hostname: ", "tf.example.org"},
      {"Admin username: ", "boss"},
      {"Admin password: ", "hidden-admin-pw"},
      {"Admin email: ", "boss@example.org"},
      {"Recaptcha site key: ", "sk"},
      {"Recaptcha secret key: ", "rk"},
      {"SMTP address (eg: mail.example.com): ", "smtp.example.org"},
      {"SMTP user: ", "mailer"},
      {"SMTP pass: ", "hidden-smtp-pw"},
      {"SMTP sending email address (eg: forum@example.com): ", "tf@example.org"},
      {"Enable TLS for SMTP: ", "no"},
      {"Google Analytics (eg: UA-12345678-1): ", ""},
  };
  for (const auto& [prompt, answer] : dialogue) {
    ASSERT_TRUE(terminal.waitFor(prompt)) << terminal.screen();
    terminal.type(answer);
  }
  ASSERT_TRUE(terminal.waitFor("Setup complete!\r\n")) << terminal.screen();
  EXPECT_EQ(terminal.finish(), 0) << terminal.screen();

  const std::string& screen = terminal.screen();
  // The terminal shows "\r\n" for each line end.
  EXPECT_NE(screen.find("Forum full name: Terminal Forum\r\nForum short name: TF\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Admin username: boss\r\nAdmin password: \r\nAdmin email: boss@example.org\r\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("SMTP user: mailer\r\nSMTP pass: \r\nSMTP sending email address"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("hidden"), std::string::npos) << screen;

  const std::vector<Row> people = serverRows("SELECT name, salt, password FROM person");
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0].at(0), "boss");
  EXPECT_TRUE(passwordMatches("hidden-admin-pw", people[0].at(1), people[0].at(2)));
  EXPECT_NE(readFile(dir / "forum.json").find("\"smtpPassword\": \"hidden-smtp-pw\""), std::string::npos);
}

}  // namespace
}  // namespace vusk::setup_test
