/*
 * Checks how command line arguments become options: the defaults, the accepted forms and the
 * refused ones. The tests go through one small helper, need no running server and share no state.
 */
#include "standin_options.h"

#include <gtest/gtest.h>

#include "common/errors.h"

namespace vusk {
namespace {

// Taking a vector lets a test write its arguments as a braced list; the views point into string
// literals, which outlive the call.
StandinOptions parse(std::vector<std::string_view> arguments) {
  return parseStandinArguments(arguments);
}

TEST(StandinOptions, DefaultsToPort9472AndAnInMemoryDatabase) {
  const StandinOptions options = parse({});
  EXPECT_EQ(options.port, 9472);
  EXPECT_EQ(options.databasePath, "");
  EXPECT_EQ(options.portFile, "");
  EXPECT_EQ(options.statementTimeout, std::chrono::seconds(30));
  EXPECT_FALSE(options.verbose);
}

TEST(StandinOptions, ReadsEveryOptionInAnyOrder) {
  const StandinOptions options =
      parse({"--verbose", "--db", "f.db", "--port", "0", "--statement-timeout", "4294967295",
             "--port-file", "p", "--port", "65535"});
  EXPECT_EQ(options.port, 65535) << "the last --port counts";
  EXPECT_EQ(options.databasePath, "f.db");
  EXPECT_EQ(options.portFile, "p");
  // 4294967295 is the largest 32-bit value; one more is refused below.
  EXPECT_EQ(options.statementTimeout, std::chrono::seconds(4294967295));
  EXPECT_TRUE(options.verbose);
  EXPECT_EQ(parse({"--statement-timeout", "0"}).statementTimeout, std::chrono::seconds(0));
}

TEST(StandinOptions, RefusesUnknownOptionsMissingValuesAndBadPorts) {
  // Numbers must fill the whole argument, so a space, a sign, a fraction or a unit spoils them.
  const std::vector<std::vector<std::string_view>> bad = {
      {"--nope"},
      {"9472"},
      {"--db"},
      {"--port", ""},
      {"--port", "-1"},
      {"--port", "65536"},
      {"--port", " 1"},
      {"--port", "1 "},
      {"--statement-timeout"},
      {"--statement-timeout", ""},
      {"--statement-timeout", "-1"},
      {"--statement-timeout", "1.5"},
      {"--statement-timeout", "1s"},
      {"--statement-timeout", "4294967296"},
  };
  for (const auto& arguments : bad) {
    // Every list needs at least one argument, since front() labels a failure.
    EXPECT_THROW(parse(arguments), ValueError) << arguments.front();
  }
}

}  // namespace
}  // namespace vusk
