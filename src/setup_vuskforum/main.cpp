// setup_vuskforum: prepares a forum installation in the current directory.
#include <cstdlib>
#include <optional>
#include <string>

#include "common/errors.h"
#include "setup_vuskforum/command_line.h"

namespace {

// Returns the variable's value, or fallback when it is not set.
std::string settingFromEnvironment(const char* variable, std::string fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::string(value) : std::move(fallback);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<vusk::Mode> mode = vusk::parseMode(argc, argv);
  if (!mode) vusk::echoHelp();

  vusk::ToolSettings settings;
  settings.devAdminPassword =
      settingFromEnvironment(vusk::kDevAdminPasswordVariable, settings.devAdminPassword);
  settings.rankPassword =
      settingFromEnvironment(vusk::kRankPasswordVariable, settings.rankPassword);

  return vusk::runReported([&] {
    vusk::Console console = vusk::standardConsole();
    vusk::runMode(*mode, console, settings);
  });
}
