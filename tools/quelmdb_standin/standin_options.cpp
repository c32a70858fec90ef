/*
 * Turns the command line into a StandinOptions in one pass from left to right, starting from the
 * defaults. Each value option takes the argument after it, and the two number parsers accept a
 * text only when all of it is a number in range. The first bad argument ends the pass with a
 * ValueError, and a repeated option keeps its last value.
 */
#include "standin_options.h"

#include <charconv>
#include <limits>

#include "common/errors.h"

namespace vusk {

std::string_view standinUsage() noexcept {
  return "usage: quelmdb_standin [--port N] [--port-file PATH] [--db PATH]\n"
         "                       [--statement-timeout SECONDS] [--verbose]\n"
         "  --port N          listen on 127.0.0.1:N (default 9472; 0 picks a free port)\n"
         "  --port-file PATH  once listening, write the port number to PATH\n"
         "  --db PATH         keep the database in the SQLite file PATH (default: in memory)\n"
         "  --statement-timeout SECONDS\n"
         "                    interrupt a statement still running after SECONDS\n"
         "                    (default 30; 0: never)\n"
         "  --verbose         log connections and statements on standard error\n";
}

namespace {

std::uint16_t parsePort(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that is no digit, so "80x" parses as 80 and only the
  // test of stop against end rejects it. 65536 fits an unsigned and is caught by the range test,
  // before the cast could wrap it to 0.
  if (text.empty() || failure != std::errc() || stop != end ||
      value > std::numeric_limits<std::uint16_t>::max()) {
    throw ValueError("not a port number (0 to 65535): " + std::string(text));
  }
  return static_cast<std::uint16_t>(value);
}

std::chrono::seconds parseSeconds(std::string_view text) {
  // An unsigned type makes from_chars refuse "-1"; 4294967296 is out of range and is refused too.
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end) {
    throw ValueError("not a whole number of seconds: " + std::string(text));
  }
  return std::chrono::seconds(value);
}

}  // namespace

StandinOptions parseStandinArguments(std::span<const std::string_view> arguments) {
  StandinOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    if (option == "--verbose") {
      options.verbose = true;
      continue;
    }
    if (option != "--port" && option != "--port-file" && option != "--db" &&
        option != "--statement-timeout") {
      throw ValueError("unknown option: " + std::string(option));
    }
    if (i + 1 == arguments.size()) throw ValueError("missing value after " + std::string(option));
    // Whatever follows is taken as the value, even if it looks like an option: "--port --verbose"
    // fails in parsePort.
    const std::string_view value = arguments[++i];
    if (option == "--port") {
      options.port = parsePort(value);
    } else if (option == "--port-file") {
      options.portFile = value;
    } else if (option == "--statement-timeout") {
      options.statementTimeout = parseSeconds(value);
    } else {
      options.databasePath = value;
    }
  }
  return options;
}

}  // namespace vusk
