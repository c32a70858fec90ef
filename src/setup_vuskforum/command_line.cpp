/*
 * Maps the first argument to a mode and runs it. The development and test modes share one path
 * that differs only in a DevForum record, the blank mode creates a database alone, and the setup
 * mode hands over to the interactive dialogue. Passwords for the unattended modes come from
 * ToolSettings.
 */
#include "setup_vuskforum/command_line.h"

#include <cstdlib>
#include <string>

#include "common/console.h"
#include "setup_vuskforum/dialogue.h"
#include "setup_vuskforum/forum_config.h"
#include "setup_vuskforum/forum_db.h"

namespace vusk {
namespace {

// The values that --dev and --test give initialiseConfig besides their
// names and database files.
struct DevForum {
  // Printed before any work starts.
  std::string_view firstLine;
  std::string_view forumName;
  // Goes to both initialiseConfig and initialiseDb, so that the config names the database that is
  // created.
  std::string_view dbFileName;
};

constexpr DevForum kDevForum{"Initialising vuskforum for development...", "Development Forum",
                             "vuskforum-dev.db"};
constexpr DevForum kTestForum{"Initialising vuskforum for testing...", "Test Forum",
                              "vuskforum-test.db"};

void runDevForum(const DevForum& forum, const ToolSettings& settings) {
  printLine(forum.firstLine);
  // Both forums are development forums, the test one included.
  initialiseConfig(forum.forumName, forum.forumName, kLoopbackHostname, RecaptchaKeys{},
                   SmtpSettings{}, true, forum.dbFileName, "");
  // The admin's name and mail address both derive from kDevAdminUsername; only the password comes
  // from the settings.
  const UserAccount admin{std::string(kDevAdminUsername), settings.devAdminPassword,
                          localMailAddress(kDevAdminUsername)};
  initialiseDb(admin, forum.dbFileName, settings.rankPassword);
}

void runBlank(const ToolSettings& settings) {
  printLine("Initialising blank DB...");
  // The account is left empty and initialiseConfig is not called, so this mode has no config step.
  initialiseDb(UserAccount{}, "vuskforum-blank.db", settings.rankPassword);
}

}  // namespace

std::optional<Mode> parseMode(int argc, const char* const* argv) {
  // argv[0] is the program name, so an option exists only from argc 2 on.
  if (argc < 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--dev") return Mode::Dev;
  if (option == "--test") return Mode::Test;
  if (option == "--blank") return Mode::Blank;
  if (option == "--setup") return Mode::Setup;
  return std::nullopt;
}

void echoHelp() {
  std::string text(kUsageText);
  text += '\n';
  writeStandardError(text);
  // Exiting here is what keeps the [[noreturn]] promise of the declaration.
  std::exit(1);
}

void runMode(Mode mode, Console& console, const ToolSettings& settings) {
  switch (mode) {
    case Mode::Dev:
      runDevForum(kDevForum, settings);
      return;
    case Mode::Test:
      runDevForum(kTestForum, settings);
      return;
    case Mode::Blank:
      runBlank(settings);
      return;
    case Mode::Setup:
      setup(console, settings);
      return;
  }
}

}  // namespace vusk
