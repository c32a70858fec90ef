/*
 * Asks the questions of a first installation in a fixed order, collects the answers in local
 * variables, and only then creates the config and the database. End of input at a question, or an
 * unreadable yes/no answer, therefore ends the dialogue by exception before either is begun.
 */
#include "setup_vuskforum/dialogue.h"

#include <string>

#include "common/console.h"
#include "common/errors.h"
#include "setup_vuskforum/forum_config.h"
#include "setup_vuskforum/forum_db.h"

namespace vusk {
namespace {

// Shared by the config and the database step, which must agree on the file.
constexpr std::string_view kDbFileName = "vuskforum.db";

void printWelcome() {
  printLine("Welcome to the VuskForum setup script. Please answer the following questions.");
  printLine("These can be changed later in the generated forum.json file.");
  printLine("  ");
}

void printRecaptchaExplanation() {
  printLine("The following question are related to recaptcha. ");
  printLine("You must set up a recaptcha v2 for your forum before answering them. ");
  printLine("Please do so now and then answer these questions: " +
            std::string(kRecaptchaAdminPage));
}

void printSmtpExplanation() {
  printLine("The following questions are related to smtp. You must set up a ");
  printLine("mailing server for your forum or use an external service.");
}

}  // namespace

bool parseYesNo(std::string_view answer) {
  std::string word;
  for (const char c : answer) {
    // Underscores are dropped and ASCII capitals lowered before the comparison, so "Y_ES" reads as
    // yes. An answer of "_" alone leaves an empty word and raises ValueError.
    if (c == '_') continue;
    word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (word == "y" || word == "yes" || word == "true" || word == "1" || word == "on") return true;
  if (word == "n" || word == "no" || word == "false" || word == "0" || word == "off") return false;
  throw ValueError("cannot interpret as a bool: " + std::string(answer));
}

void setup(Console& console, const ToolSettings& settings) {
  printWelcome();
  const std::string name = question(console, "Forum full name: ");
  const std::string title = question(console, "Forum short name: ");
  const std::string hostname = question(console, "Forum hostname: ");
  UserAccount admin;
  admin.username = question(console, "Admin username: ");
  // Unlike the questions around it, this accepts an empty line and does not ask again.
  admin.password = readPassword(console, "Admin password: ");
  admin.email = question(console, "Admin email: ");
  printLine("");

  printRecaptchaExplanation();
  RecaptchaKeys recaptcha;
  recaptcha.siteKey = question(console, "Recaptcha site key: ");
  recaptcha.secretKey = question(console, "Recaptcha secret key: ");

  printSmtpExplanation();
  SmtpSettings smtp;
  smtp.address = question(console, "SMTP address (eg: " + std::string(kExampleSmtpHost) + "): ");
  smtp.user = question(console, "SMTP user: ");
  smtp.password = readPassword(console, "SMTP pass: ");
  smtp.fromAddr = question(
      console, "SMTP sending email address (eg: " + std::string(kExampleSenderAddress) + "): ");
  // The answer is not trimmed, so "yes " with a trailing blank raises ValueError, and the answers
  // given so far are lost.
  smtp.tls = parseYesNo(question(console, "Enable TLS for SMTP: "));

  printLine(
      "The following is optional. You can specify your Google Analytics ID if you wish. Otherwise "
      "just leave it blank.");
  // Uses trimmedAnswer because question would repeat until something was typed, and this value may
  // be blank.
  const std::string ga = trimmedAnswer(console, "Google Analytics (eg: UA-12345678-1): ");

  // The config step comes first: if initialiseDb throws, initialiseConfig has already run and the
  // closing message is not printed. The false stands where the development modes pass true.
  initialiseConfig(name, title, hostname, recaptcha, smtp, false, kDbFileName, ga);
  initialiseDb(admin, kDbFileName, settings.rankPassword);
  printLine("Setup complete!");
}

}  // namespace vusk
