// Signals at a password prompt of --setup on a pseudo-terminal: the
// terminal shows the echo again whenever the program ends or stops there,
// and the password stays hidden once it goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "terminal_run.h"

namespace vusk::test {
namespace {

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kTerminalPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Answers the questions of the dialogue up to the password prompt given.
void answerUpTo(TerminalRun& job, const std::string& passwordPrompt) {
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
    ASSERT_TRUE(job.waitFor(prompt)) << job.screen();
    if (prompt == passwordPrompt) return;
    job.type(answer);
  }
  ADD_FAILURE() << "no prompt " << passwordPrompt;
}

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
    TerminalRun job(dir, Control::shellJob);
    answerUpTo(job, c.prompt);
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
    TerminalRun job(dir, Control::shellJob, ignored);
    answerUpTo(job, "Admin password: ");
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
    TerminalRun job(dir, Control::shellJob);
    answerUpTo(job, "Admin password: ");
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
  TerminalRun job(dir, Control::shellJob);
  answerUpTo(job, "SMTP pass: ");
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
  TerminalRun job(dir, Control::sessionLeader);
  answerUpTo(job, "Admin password: ");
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
}  // namespace vusk::test
