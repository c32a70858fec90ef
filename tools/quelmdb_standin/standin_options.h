// Command line of the stand-in server.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vusk {

inline constexpr std::uint16_t kDefaultStandinPort = 9472;

struct StandinOptions {
  std::uint16_t port = kDefaultStandinPort;  // 0: an ephemeral port
  std::string databasePath;                  // empty: an in-memory database
  std::string portFile;                      // empty: no port file
  bool verbose = false;
};

// The usage text, ending in a line feed.
std::string_view standinUsage() noexcept;

// Returns the options that `arguments` (without the program name) give.
// Raises ValueError naming the unknown option, the missing value or the
// unreadable port.
StandinOptions parseStandinArguments(std::span<const std::string_view> arguments);

}  // namespace vusk
