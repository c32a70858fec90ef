// quelmdb_standin: a QuelmDB server for development and tests, backed by
// SQLite. Ends on SIGTERM or SIGINT with exit code 0, within a second even
// during a statement; exit code 1 when it cannot start.
#include <iostream>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "standin_options.h"
#include "standin_server.h"
#include "stop_signals.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  vusk::StandinOptions options;
  try {
    options = vusk::parseStandinArguments(arguments);
  } catch (const vusk::ValueError& bad) {
    std::cerr << "quelmdb_standin: " << bad.message() << '\n' << vusk::standinUsage();
    return 1;
  }
  int startStatus = 0;
  // Ordinary failures (port taken, database unopenable) get the server's
  // own one-line message; a failed internal check gets the common report.
  const int faultStatus = vusk::runReported([&] {
    try {
      vusk::StandinServer server(options, std::cerr);
      // Installed before run() writes the port file, so a signal sent as
      // soon as the server reports ready stops it cleanly; destroyed, and
      // its thread ended, before the server.
      const vusk::StopSignals stopSignals([&server] { server.stop(); });
      server.run();
    } catch (const vusk::CatchableError& failure) {
      std::cerr << "quelmdb_standin: " << failure.message() << '\n';
      startStatus = 1;
    }
  });
  return faultStatus != 0 ? faultStatus : startStatus;
}
