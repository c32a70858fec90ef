// --setup on a pseudo-terminal: the passwords are not echoed, every other
// answer is, and each prompt shows before its answer is typed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "terminal_run.h"

namespace vusk::test {
namespace {

TEST(SetupTerminalTest, EchoesTheAnswersButNotThePasswords) {
  StandinProcess server;
  ScratchDir dir;
  // The program starts here, with the default control: it is the leader of its session.
  TerminalRun terminal(dir);
  // The pairs stand in the order the program asks. Both passwords begin with "hidden", which the
  // search of the screen below depends on, so no other answer may contain that word. The last
  // answer is empty: just the Enter key.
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
    // Typing waits for the prompt, because a password typed before the echo is off would show on
    // the screen. waitFor compares the end of the screen, so the prompt must be the last thing
    // shown.
    ASSERT_TRUE(terminal.waitFor(prompt)) << terminal.screen();
    terminal.type(answer);
  }
  ASSERT_TRUE(terminal.waitFor("Setup complete!\r\n")) << terminal.screen();
  EXPECT_EQ(terminal.finish(), 0) << terminal.screen();

  const std::string& screen = terminal.screen();
  // The terminal shows "\r\n" for each line end.
  EXPECT_NE(screen.find("Forum full name: Terminal Forum\r\nForum short name: TF\r\n"),
            std::string::npos)
      << screen;
  // The line end straight after "Admin password: " shows that nothing was echoed, yet the cursor
  // still moved to a new line.
  EXPECT_NE(
      screen.find("Admin username: boss\r\nAdmin password: \r\nAdmin email: boss@example.org\r\n"),
      std::string::npos)
      << screen;
  EXPECT_NE(screen.find("SMTP user: mailer\r\nSMTP pass: \r\nSMTP sending email address"),
            std::string::npos)
      << screen;
  // The common start covers both passwords, and even a partial echo of one.
  EXPECT_EQ(screen.find("hidden"), std::string::npos) << screen;

  const std::vector<Row> people = serverRows("SELECT name, salt, password FROM person");
  // Fatal on failure, because people[0] is read next.
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0].at(0), "boss");
  EXPECT_TRUE(passwordMatches("hidden-admin-pw", people[0].at(1), people[0].at(2)));
  EXPECT_NE(readFile(dir / "forum.json").find("\"smtpPassword\": \"hidden-smtp-pw\""),
            std::string::npos);
}

}  // namespace
}  // namespace vusk::test
