/*
 * Checks how connectionConfig turns a connection text and three credentials into a ClientConfig,
 * without opening a connection. The parameterised test covers host and port, and takes the success
 * or the error path by whether the row carries a message. The other test covers the credentials
 * and the settings that come from defaultConfig.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quelmdb_sqlite/quelmdb_sqlite.h"

namespace vusk {
namespace {

struct ConnectionCase {
  std::string connection;
  // Host and port are not compared in rows that expect an error; those rows fill them with "" and
  // 0.
  std::string host;
  std::int64_t port;
  std::optional<std::string> error;  // ValueError message, when one is expected
};

class ConnectionTextTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionTextTest, GivesHostAndPortOrRaises) {
  const ConnectionCase& c = GetParam();
  if (!c.error) {
    const ClientConfig config = connectionConfig(c.connection, "u", "p", "d");
    EXPECT_EQ(config.host, c.host);
    EXPECT_EQ(config.port, c.port);
    return;
  }
  try {
    connectionConfig(c.connection, "u", "p", "d");
    FAIL() << "no error for \"" << c.connection << "\"";
  } catch (const ValueError& e) {
    EXPECT_EQ(e.message(), *c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionTextTest,
    ::testing::Values(ConnectionCase{"", "127.0.0.1", 9472, std::nullopt},
                      ConnectionCase{"127.0.0.1:9472", "127.0.0.1", 9472, std::nullopt},
                      ConnectionCase{" db host ", " db host ", 9472, std::nullopt},
                      ConnectionCase{"127.0.0.1:9472:x", "127.0.0.1", 9472, std::nullopt},
                      ConnectionCase{"127.0.0.1:1:not a port:", "127.0.0.1", 1, std::nullopt},
                      ConnectionCase{":9472", "", 9472, std::nullopt},
                      ConnectionCase{"127.0.0.1:+9_472", "127.0.0.1", 9472, std::nullopt},
                      ConnectionCase{"127.0.0.1:9_", "127.0.0.1", 9, std::nullopt},
                      // No range test of the port: the client uses its low 16 bits.
                      ConnectionCase{"h:75008", "h", 75008, std::nullopt},
                      ConnectionCase{"h:-1", "h", -1, std::nullopt},
                      ConnectionCase{"127.0.0.1:", "", 0, "invalid integer: "},
                      ConnectionCase{"127.0.0.1:_9", "", 0, "invalid integer: _9"},
                      ConnectionCase{"127.0.0.1: 9472", "", 0, "invalid integer:  9472"},
                      ConnectionCase{"127.0.0.1:9223372036854775808", "", 0,
                                     "Parsed integer outside of valid range"},
                      ConnectionCase{"::1", "", 0, "invalid integer: "}));

TEST(ConnectionTextTest, StoresCredentialsEvenWhenEmpty) {
  const ClientConfig defaults = defaultConfig();
  // Empty credentials are stored as empty, not taken as a request for the defaults. The numeric
  // settings are compared with defaultConfig because no argument supplies them.
  const ClientConfig empty = connectionConfig("", "", "", "");
  EXPECT_EQ(empty.user, "");
  EXPECT_EQ(empty.password, "");
  EXPECT_EQ(empty.database, "");
  EXPECT_EQ(empty.numericSetting1, defaults.numericSetting1);
  EXPECT_EQ(empty.numericSetting2, defaults.numericSetting2);

  const ClientConfig given = connectionConfig("h:1", "alice", "secret", "forum");
  EXPECT_EQ(given.user, "alice");
  EXPECT_EQ(given.password, "secret");
  EXPECT_EQ(given.database, "forum");
}

}  // namespace
}  // namespace vusk
