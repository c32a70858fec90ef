// Command line of the stand-in server.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vusk {

inline constexpr std::uint16_t kDefaultStandinPort = 9472;
inline constexpr std::chrono::seconds kDefaultStatementTimeout{30};

struct StandinOptions {
  std::uint16_t port = kDefaultStandinPort;  // 0: an ephemeral port
  std::string databasePath;                  // empty: an in-memory database
  std::string portFile;                      // empty: no port file
  // A statement still running after this long is interrupted; 0: never.
  std::chrono::seconds statementTimeout = kDefaultStatementTimeout;
  bool verbose = false;
};

// The usage text, ending in a line feed.
std::string_view standinUsage() noexcept;

// Returns the options that `arguments` (without the program name) give.
// Raises ValueError naming the unknown option, the missing value, the
// unreadable port or the unreadable number of seconds.
StandinOptions parseStandinArguments(std::span<const std::string_view> arguments);

}  // namespace vusk
