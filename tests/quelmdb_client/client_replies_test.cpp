// What the client makes of the server's answers, read from a real socket.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_client/response_decode.h"
#include "support/fake_server.h"

namespace vusk::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

void expectResult(const QueryResult& got, const QueryResult& want) {
  EXPECT_EQ(got.columns, want.columns);
  EXPECT_EQ(got.columnTypes, want.columnTypes);
  EXPECT_EQ(got.rows, want.rows);
  EXPECT_EQ(got.rowCount, want.rowCount);
  EXPECT_EQ(got.affectedRows, want.affectedRows);
}

// Returns the message of the IOError that action raises, or "no error".
std::string ioErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IOError& e) {
    return e.what();
  }
  return "no error";
}

QueryResult affected(std::int64_t count) {
  QueryResult result;
  result.affectedRows = count;
  return result;
}

const Bytes kTwoColumnsOneRow = resultSetReply(
    {"id", "name"}, {FieldKind::fkInt64, FieldKind::fkString}, {{int64Value(1), stringValue("a")}});

QueryResult twoColumnsOneRow(std::int64_t affectedRows) {
  QueryResult result;
  result.columns = {"id", "name"};
  result.columnTypes = {"fkInt64", "fkString"};
  result.rows = {{"1", "a"}};
  result.rowCount = 1;
  result.affectedRows = affectedRows;
  return result;
}

struct ReplyCase {
  const char* name;
  Bytes replies;       // everything the server sends after the query
  QueryResult result;  // when `error` is empty
  std::string error;   // the IOError's message, or its start
  bool errorIsPrefix = false;
  bool serverCloses = false;  // the server ends the connection after `replies`
};

// Each case is followed, on the same connection, by a query answered with
// mkComplete 5 (unless the server closed): it reads its own answer only if
// the first query consumed exactly its messages.
TEST(Replies, EachReplyAndWhatFollowsIt) {
  const ReplyCase cases[] = {
      {"worked example",
       hex("00000082 00000027 00000001"
           "00000002 00000002 6964 00000004 6e616d65 0508 00000001"
           "05 0000000000000001 08 00000001 61"
           "00000083 00000004 00000001 00000001"),
       twoColumnsOneRow(1), ""},
      {"ok, empty", okReply(), {}, ""},
      {"ok with a payload", replyMessage(0x81, bytesOf("ignored")), {}, ""},
      {"complete 7, extra bytes ignored", replyMessage(0x83, hex("00000007 ffff")), affected(7),
       ""},
      {"kind 2", replyMessage(2, bytesOf("xy")), {}, ""},
      {"kind 7", replyMessage(7, {}), {}, ""},
      {"kind 0x85", replyMessage(0x85, bytesOf("zzz")), {}, ""},
      {"reply id 0 accepted", replyMessage(0x83, hex("00000002"), 0), affected(2), ""},
      {"error, worked example",
       hex("00000084 0000000b 00000001 0000002a 00000003 616263"),
       {},
       "Error 42: abc"},
      {"error 0, empty message", errorReply(0, ""), {}, "Error 0: "},
      {"error, largest code", errorReply(0xFFFFFFFF, "x"), {}, "Error 4294967295: x"},
      {"error under 8 bytes is a success", replyMessage(0x84, hex("0000002a 000000")), {}, ""},
      {"result set, then complete 9", cat({kTwoColumnsOneRow, completeReply(9)}),
       twoColumnsOneRow(9), ""},
      {"result set, then error (not reported)", cat({kTwoColumnsOneRow, errorReply(1, "late")}),
       twoColumnsOneRow(0), ""},
      {"result set, then ok", cat({kTwoColumnsOneRow, okReply()}), twoColumnsOneRow(0), ""},
      {"result set, then the server closes", kTwoColumnsOneRow, twoColumnsOneRow(0), "", false,
       true},
      {"nothing, the server closes", {}, {}, "Connection closed", false, true},
      {"header cut short", hex("00000081 0000"), {}, "Connection closed", false, true},
      {"kind 0 is malformed", replyMessage(0, {}), {}, "Malformed reply: ", true, true},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ServerStep> script = {readMessage(), sendBytes(c.replies)};
    if (c.serverCloses) {
      script.push_back(closeConnection());
    } else {
      script.push_back(readMessage());
      script.push_back(sendBytes(completeReply(5)));
    }
    FakeServer server(std::move(script));
    const SyncClientRef client = newSyncClient(server.config());
    connect(*client);
    try {
      const QueryResult result = query(*client, "Q");
      EXPECT_EQ(c.error, "") << "query succeeded";
      expectResult(result, c.result);
    } catch (const IOError& e) {
      if (c.errorIsPrefix) {
        EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
      } else {
        EXPECT_EQ(e.what(), c.error);
      }
    }
    // Whatever the answer, the client stays connected.
    EXPECT_TRUE(client->client->connected);
    if (!c.serverCloses) expectResult(query(*client, "NEXT"), affected(5));
    close(*client);
    server.finish();
  }
}

// A reply given up before its end leaves the stream where no message
// boundary can be found. Each server answers the first query with a
// hostile reply and what would look like the next answer, mkComplete 5:
// the second query must not take it, and must not reach the server.
TEST(Replies, AfterAMalformedReplyTheConnectionIsNeitherReadNorWritten) {
  const Bytes goodResultSet = resultSetReply({"n"}, {FieldKind::fkInt64}, {{int64Value(1)}});
  const struct {
    const char* name;
    Bytes reply;
  } cases[] = {
      {"value kind 14, then its closing message",
       cat({replyMessage(0x82, cat({u32(1), str("n"), hex("08"), u32(1), hex("0E")})),
            completeReply(3)})},
      {"kind 0 with a payload", replyMessage(0, completeReply(3))},
      {"kind 138 with a payload", replyMessage(138, completeReply(3))},
      {"payload length over the bound", cat({u32(0x81), u32(kMaxPayload + 1), u32(1)})},
      {"closing message of kind 138", cat({goodResultSet, replyMessage(138, u32(3))})},
      {"closing completion without its count",
       cat({goodResultSet, replyMessage(0x83, hex("0000"))})},
      {"error message past its payload", replyMessage(0x84, cat({u32(1), u32(9), hex("61")}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server({readMessage(), sendBytes(c.reply), sendBytes(completeReply(5))});
    const SyncClientRef client = newSyncClient(server.config());
    connect(*client);
    EXPECT_EQ(ioErrorOf([&] { query(*client, "FIRST"); }).rfind("Malformed reply: ", 0), 0u);
    EXPECT_EQ(ioErrorOf([&] { query(*client, "SECOND"); }), "Connection closed");
    // Nor is the message waiting on the socket read when asked for directly.
    EXPECT_EQ(
        ioErrorOf([&] { waitFor(client->client->loop(), readQueryResponse(client->client)); }),
        "Connection closed");
    EXPECT_TRUE(client->client->connected);
    EXPECT_EQ(client->client->requestId, 2u);  // the second query took its id
    close(*client);
    EXPECT_FALSE(client->client->connected);
    EXPECT_EQ(server.finish(), cat({queryMessage(1, "FIRST"), closeMessage(3)}));
  }
}

// The server's last bytes and the end of its stream (an orderly close or
// a reset) reach the client together, before it reads: the end must not
// hide behind the bytes, inside an answer or after one.
TEST(Replies, EndOfTheStreamRightBehindTheLastBytesIsSeen) {
  const struct {
    const char* name;
    Bytes lastBytes;
    ServerStep end;
    QueryResult result;
  } cases[] = {
      {"complete, then closed", completeReply(1), closeConnection(), affected(1)},
      {"complete, then reset", completeReply(1), resetConnection(), affected(1)},
      {"result set without its closing message, then closed", kTwoColumnsOneRow, closeConnection(),
       twoColumnsOneRow(0)},
      {"result set without its closing message, then reset", kTwoColumnsOneRow, resetConnection(),
       twoColumnsOneRow(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server({readMessage(), sendBytes(c.lastBytes), c.end});
    const SyncClientRef client = newSyncClient(server.config());
    connect(*client);
    bool waited = false;
    client->pass = [&](asio::io_context& loop, std::chrono::milliseconds timeout) {
      // Time for the server to send and end its stream before the first read.
      if (!std::exchange(waited, true)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return runPass(loop, timeout);
    };
    expectResult(query(*client, "Q"), c.result);
    EXPECT_EQ(ioErrorOf([&] { query(*client, "NEXT"); }), "Connection closed");
    close(*client);
    server.finish();
  }
}

TEST(Replies, SecondMessageOfAnAnswerIsTheNextQuerysAnswer) {
  FakeServer server({readMessage(), sendBytes(cat({okReply(), completeReply(7)})), readMessage()});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  expectResult(query(*client, "FIRST"), {});
  expectResult(query(*client, "SECOND"), affected(7));
  close(*client);
  EXPECT_EQ(server.finish(),
            cat({queryMessage(1, "FIRST"), queryMessage(2, "SECOND"), closeMessage(3)}));
}

TEST(Replies, LargeReplyArrivingInPieces) {
  const std::string big(300000, 'x');
  const Bytes reply =
      cat({resultSetReply({"text", "n"}, {FieldKind::fkString, FieldKind::fkInt64},
                          {{stringValue(big), int64Value(-3)}, {nullValue(), int64Value(4)}}),
           completeReply(2)});
  std::vector<ServerStep> script = {readMessage()};
  // Uneven pieces, so that message boundaries fall inside receives.
  for (std::size_t at = 0; at < reply.size(); at += 7001) {
    const auto from = reply.begin() + static_cast<std::ptrdiff_t>(at);
    const auto to = reply.begin() + static_cast<std::ptrdiff_t>(std::min(reply.size(), at + 7001));
    script.push_back(sendBytes(Bytes(from, to)));
  }
  FakeServer server(std::move(script));
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  const QueryResult result = query(*client, "SELECT text, n");
  EXPECT_EQ(result.rows, (Rows{{big, "-3"}, {"", "4"}}));
  EXPECT_EQ(result.rowCount, 2);
  EXPECT_EQ(result.affectedRows, 2);
  close(*client);
  server.finish();
}

TEST(Replies, AnswerCutOffByTheServerFailsEveryLaterQueryToo) {
  // The server reads the first query, closes its side and goes on
  // reading: later queries still go out, take their ids and fail alike.
  FakeServer server({readMessage(), closeConnection()});
  const SyncClientRef client = newSyncClient(server.config());
  connect(*client);
  for (const char* sql : {"ONE", "TWO"}) {
    try {
      query(*client, sql);
      ADD_FAILURE() << sql << " returned";
    } catch (const IOError& e) {
      EXPECT_STREQ(e.what(), "Connection closed");
    }
    EXPECT_TRUE(client->client->connected);
  }
  close(*client);
  EXPECT_FALSE(client->client->connected);
  EXPECT_EQ(server.finish(),
            cat({queryMessage(1, "ONE"), queryMessage(2, "TWO"), closeMessage(3)}));
}

}  // namespace
}  // namespace vusk::test
