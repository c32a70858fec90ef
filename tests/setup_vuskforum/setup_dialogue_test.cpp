// --setup with its answers piped in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_fixture.h"

namespace vusk::test {
namespace {

// Both tests compare the whole output, so even the two blanks on the last line count.
const std::string kWelcome =
    "Welcome to the VuskForum setup script. Please answer the following questions.\n"
    "These can be changed later in the generated forum.json file.\n"
    "  \n";
// Piped answers are not echoed, so prompts run together on one line. The first line break here
// ends the "Admin email: " line.
const std::string kRecaptchaPart =
    "\n"
    "The following question are related to recaptcha. \n"
    "You must set up a recaptcha v2 for your forum before answering them. \n"
    "Please do so now and then answer these questions: https://www.google.com/recaptcha/admin\n"
    "Recaptcha site key: Recaptcha secret key: "
    "The following questions are related to smtp. You must set up a \n"
    "mailing server for your forum or use an external service.\n";

TEST(SetupDialogueTest, AsksEverythingThenWritesTheConfigAndTheAdministrator) {
  // Must run before setup starts and live to the end of the test, since serverRows queries it
  // after the program has ended.
  StandinProcess server;
  ScratchDir dir;
  writeFile(dir / "vuskforum.db", "old local database");
  // Further down, "o_N" must count as yes, so case and underscore do not matter there, and the
  // analytics id loses its outer blanks while the short name keeps them.
  const std::string answers =
      "\n\r\n"  // empty lines: the prompt again
      "My \"Forum\"\n"
      "  MF  \r\n"  // blanks stay, the carriage return goes
      "forum.example.org\n"
      "root\n"
      "pa ss\r\n"  // the admin password
      "root@example.org\n"
      "site-key\n"
      "secret-key\n"
      "smtp.example.org\n"
      "mailer\n"
      "\n"  // the empty SMTP password is accepted
      "noreply@example.org\n"
      "o_N\n"
      " UA-1 \n";
  // With --setup given as well, --dev leaves no mark: the file says isDev false, and the server
  // holds just category 0 and one account.
  const ProgramRun run = runSetup({"--setup", "--dev"}, dir, answers);
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  const std::vector<std::string> names = dir.names();
  ASSERT_EQ(names.size(), 2u);
  // The names expected are forum.json and the backup. The backup's ending is not known beforehand,
  // so the test checks the 13 characters of "vuskforum.db." and takes the full name from the
  // directory for the expected output.
  const std::string backupName = names.at(1);
  EXPECT_EQ(backupName.substr(0, 13), "vuskforum.db.");
  EXPECT_EQ(readFile(dir / backupName), "old local database");
  EXPECT_EQ(
      run.standardOutput,
      kWelcome +
          "Forum full name: Forum full name: Forum full name: Forum short name: Forum hostname: "
          "Admin username: Admin password: \n"
          "Admin email: " +
          kRecaptchaPart +
          "SMTP address (eg: mail.example.com): SMTP user: SMTP pass: \n"
          "SMTP sending email address (eg: forum@example.com): Enable TLS for SMTP: "
          "The following is optional. You can specify your Google Analytics ID if you wish. "
          "Otherwise just leave it blank.\n"
          "Google Analytics (eg: UA-12345678-1): " +
          (dir / "vuskforum.db") + " already exists. Moving to " + (dir / backupName) + "\n" +
          "FTS tables skipped (QuelmDB does not support fts4)\n"
          "Setup complete!\n");
  // The quotes in the forum name come out escaped, and the administrator's name, password and
  // email do not appear in the file at all.
  EXPECT_EQ(readFile(dir / "forum.json"),
            "{\n"
            "  \"name\": \"My \\\"Forum\\\"\",\n"
            "  \"title\": \"  MF  \",\n"
            "  \"hostname\": \"forum.example.org\",\n"
            "  \"recaptchaSiteKey\": \"site-key\",\n"
            "  \"recaptchaSecretKey\": \"secret-key\",\n"
            "  \"smtpAddress\": \"smtp.example.org\",\n"
            "  \"smtpUser\": \"mailer\",\n"
            "  \"smtpPassword\": \"\",\n"
            "  \"smtpFromAddr\": \"noreply@example.org\",\n"
            "  \"smtpTls\": true,\n"
            "  \"isDev\": false,\n"
            "  \"dbPath\": \"vuskforum.db\",\n"
            "  \"ga\": \"UA-1\"\n"
            "}");

  EXPECT_EQ(serverRows("SELECT id FROM category"), std::vector<Row>{{"0"}});
  const std::vector<Row> people =
      serverRows("SELECT id, name, email, usrStatus, salt, password FROM person");
  ASSERT_EQ(people.size(), 1u);
  // Salt and hash cannot be compared with fixed text, so the first four columns are checked here
  // and the other two by recomputing the hash.
  EXPECT_EQ((Row{people[0].begin(), people[0].begin() + 4}),
            (Row{"1", "root", "root@example.org", "Admin"}));
  // Matches only if the carriage return after the password was dropped and the blank inside it
  // kept.
  EXPECT_TRUE(passwordMatches("pa ss", people[0].at(4), people[0].at(5)));
}

TEST(SetupDialogueTest, StopsBeforeWritingAnythingWhenAnAnswerIsMissingOrWrong) {
  // No server: nothing may be sent, and nothing may listen to receive it.
  FreeTestPort nobody(kStandinTestPort);
  // Ten answers, which leaves the SMTP password as the next question.
  const std::string upToSmtpPassword = "n\nt\nh\nroot\npw\nr@x\ns\nk\nsmtp\nu\n";
  const std::string upToTls = upToSmtpPassword + "pw\nfrom@x\n";
  const std::string promptsToSmtpPassword =
      kWelcome +
      "Forum full name: Forum short name: Forum hostname: Admin username: Admin password: \n" +
      "Admin email: " + kRecaptchaPart +
      "SMTP address (eg: mail.example.com): SMTP user: SMTP pass: \n";
  const std::string eofReport = "Error: unhandled exception: EOF reached [EOFError]\n";
  // Input that ends at a password prompt is not reported there: the next prompt still appears, and
  // the error comes from that one. The TLS answer is not trimmed, so " yes" is refused. Even the
  // optional analytics question needs a line, if only an empty one, before the input ends.
  const struct {
    const char* what;
    std::string input;
    std::string output;
    std::string error;
  } cases[] = {
      {"no input", "", kWelcome + "Forum full name: ", eofReport},
      {"only empty lines", "\n\n",
       kWelcome + "Forum full name: Forum full name: Forum full name: ", eofReport},
      {"end at the admin password", "n\nt\nh\nroot\n",
       kWelcome +
           "Forum full name: Forum short name: Forum hostname: Admin username: Admin password: \n" +
           "Admin email: ",
       eofReport},
      {"end at the SMTP password", upToSmtpPassword,
       promptsToSmtpPassword + "SMTP sending email address (eg: forum@example.com): ", eofReport},
      {"a TLS answer with a blank", upToTls + " yes\n",
       promptsToSmtpPassword +
           "SMTP sending email address (eg: forum@example.com): Enable TLS for SMTP: ",
       "Error: unhandled exception: cannot interpret as a bool:  yes [ValueError]\n"},
      {"end at the analytics id", upToTls + "off\n",
       promptsToSmtpPassword +
           "SMTP sending email address (eg: forum@example.com): Enable TLS for SMTP: "
           "The following is optional. You can specify your Google Analytics ID if you wish. "
           "Otherwise just leave it blank.\n"
           "Google Analytics (eg: UA-12345678-1): ",
       eofReport},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // Setup would move this file away, so finding it alone under its old name shows that neither
    // the move nor forum.json comes before the last answer.
    writeFile(dir / "vuskforum.db", "kept");
    const ProgramRun run = runSetup({"--setup"}, dir, c.input);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_EQ(run.standardOutput, c.output) << c.what;
    EXPECT_EQ(run.standardError, c.error) << c.what;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"vuskforum.db"}) << c.what;
  }
}

}  // namespace
}  // namespace vusk::test
