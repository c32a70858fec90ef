// What the client sends: settings, ports, request ids and the exact bytes
// of its messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "quelmdb_client/quelmdb_client.h"
#include "support/fake_server.h"

namespace vusk::test {
namespace {

TEST(ClientSettings, DefaultConfigHoldsTheDefaults) {
  const ClientConfig config = defaultConfig();
  EXPECT_EQ(config.host, "127.0.0.1");
  EXPECT_EQ(config.port, 9472);
  EXPECT_EQ(config.database, "default");
  EXPECT_EQ(config.user, kDefaultUser);
  EXPECT_EQ(config.password, "");
  EXPECT_EQ(config.numericSetting1, 30000);
  EXPECT_EQ(config.numericSetting2, 3);
}

// The port setting is a signed 64-bit number, and connecting keeps only its value modulo 65536. So
// 75008 - 65536 gives 9472 and -1 gives 65535. No value in the table raises an error.
TEST(ClientSettings, ConnectUsesTheLow16BitsOfThePort) {
  const struct {
    std::int64_t port;
    std::uint16_t used;
  } cases[] = {
      {9472, 9472},
      {75008, 9472},
      {65536, 0},
      {-1, 65535},
      {65535, 65535},
      {std::numeric_limits<std::int64_t>::min(), 0},
      {std::numeric_limits<std::int64_t>::max(), 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(connectPort(c.port), c.used) << c.port;
}

TEST(ClientSettings, PortAbove65535ReachesItsLow16Bits) {
  FakeServer server({});
  ClientConfig config = server.config();
  // Adding 65536 leaves the low 16 bits as they were, so the client still finds the port the
  // server listens on.
  config.port += 65536;
  const SyncClientRef client = newSyncClient(config);
  connect(*client);
  EXPECT_TRUE(client->client->connected);
  close(*client);
  EXPECT_EQ(server.finish(), closeMessage(1));
}

TEST(RequestIds, NextIdWrapsToZeroWithoutError) {
  const ClientRef client = newClient(defaultConfig());
  EXPECT_EQ(nextId(*client), 1u);
  // With the counter at its largest value the next step overflows: 0xFFFFFFFF + 1 is 0 in 32
  // unsigned bits. nextId counts up first and then returns the new value, which is why a new
  // client starts at 1 and 0 appears only after a wrap.
  client->requestId = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(nextId(*client), 0u);
  EXPECT_EQ(client->requestId, 0u);
  EXPECT_EQ(nextId(*client), 1u);
}

TEST(RequestIds, QueriesThenCloseCarryOneTwoThree) {
  // The script pairs one read with one reply for each query. The close message has no step of its
  // own, yet its bytes still show up in what finish() returns.
  FakeServer server({readMessage(), sendBytes(okReply()), readMessage(), sendBytes(okReply())});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  query(*client, "SELECT 1");
  query(*client, "SELECT 2");
  close(*client);
  // The stream starts with the first query: connecting sent nothing.
  EXPECT_EQ(server.finish(),
            cat({queryMessage(1, "SELECT 1"), queryMessage(2, "SELECT 2"), closeMessage(3)}));
  // The counter holds the last id handed out, not the next one.
  EXPECT_EQ(client->client->requestId, 3u);
}

// The connection check comes before an id is taken, so a refused query leaves no gap: the first
// query that is sent carries id 1.
TEST(RequestIds, QueryRefusedAsNotConnectedTakesNoId) {
  FakeServer server({readMessage(), sendBytes(okReply())});
  const SyncClientRef client = newSyncClient(server.config());
  try {
    query(*client, "SELECT 0");
    // ADD_FAILURE records the failure and goes on, so the checks further down still run.
    ADD_FAILURE() << "query on an unconnected client returned";
  } catch (const IOError& e) {
    EXPECT_STREQ(e.what(), "Not connected");
  }
  EXPECT_EQ(client->client->requestId, 0u);
  connect(*client);
  query(*client, "SELECT 1");
  close(*client);
  EXPECT_EQ(server.finish(), cat({queryMessage(1, "SELECT 1"), closeMessage(2)}));
}

TEST(RequestIds, WorkedExampleBytes) {
  FakeServer server({readMessage(), sendBytes(okReply())});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  // Ids are counted up before use, so a counter of 3 gives the query id 4 and the close id 5.
  client->client->requestId = 3;
  query(*client, "SELECT * FROM test_adapter");
  close(*client);
  EXPECT_EQ(server.finish(), hex("00000002 0000001F 00000004 0000001A"
                                 "53454C454354202A2046524F4D20746573745F61646170746572 00"
                                 "00000007 00000000 00000005"));
}

TEST(RequestIds, SqlTextIsSentUnchanged) {
  // The explicit length 6 is needed: built from the literal alone, the string would end at its
  // zero byte after four characters.
  const std::string sql("a'\\?\0\xff", 6);
  FakeServer server({readMessage(), sendBytes(okReply())});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  query(*client, sql);
  close(*client);
  EXPECT_EQ(server.finish(), cat({queryMessage(1, sql), closeMessage(2)}));
}

}  // namespace
}  // namespace vusk::test
