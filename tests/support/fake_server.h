// A scripted stand-in for the database server, for tests of the wire
// client and of everything built on it.
//
// A FakeServer listens on 127.0.0.1 on an ephemeral port (port(), or
// config() for client settings that point at it) and runs its script on
// a thread of its own with blocking sockets. It accepts the first
// connection before the first step, records every byte it receives on
// any connection, and answers with scripted bytes. Typical use:
//
//   FakeServer server({readMessage(), sendBytes(okReply())});
//   SyncClientRef client = newSyncClient(server.config());
//   connect(*client);
//   query(*client, "SELECT 1");
//   close(*client);
//   EXPECT_EQ(server.finish(), cat({queryMessage(1, "SELECT 1"), closeMessage(2)}));
//
// When the script has run out and a connection is still open, the server
// goes on recording until the client closes it (so the close message is
// in received()), then ends. finish() waits for that end: close the
// client (or drop it) before calling it. The destructor ends the thread
// whatever state the script is in, so a failing test never hangs on it.
//
// Steps that need a connection (all but acceptConnection) use the current
// one; when the client closes the connection early, a read step takes
// what arrived and the script goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_client/wire_encoding.h"
#include "quelmdb_client/wire_value.h"
#include "support/wire_bytes.h"  // hex(), cat() and the other field builders

namespace vusk::test {

// One step of a script; made by the functions below.
struct ServerStep {
  enum class Action { readBytes, readMessage, send, close, reset, hold, accept };
  Action action;
  std::size_t count = 0;  // readBytes
  Bytes bytes;            // send
};

// Waits until `count` more bytes have arrived (or the client closed).
ServerStep readBytes(std::size_t count);
// Waits for one whole message: its 12-byte header, then the payload
// length the header announces.
ServerStep readMessage();
// Sends the bytes, whole (errors of a connection the client dropped are
// ignored).
ServerStep sendBytes(Bytes bytes);
// An orderly close: the client reads the end of the stream. The server
// keeps recording what the client still sends until the client closes
// its side, and only then goes on with the script.
ServerStep closeConnection();
// An abortive close (SO_LINGER 0): the client's socket sees a reset.
ServerStep resetConnection();
// Stays silent, the connection open, until release() is called.
ServerStep holdUntilReleased();
// Ends the current connection (as closeConnection) and accepts the next.
ServerStep acceptConnection();

class FakeServer {
 public:
  // Starts listening and runs the script on the server's thread.
  explicit FakeServer(std::vector<ServerStep> script);
  // Stops the thread, wherever it is, and closes every socket.
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Returns the port the server listens on.
  std::uint16_t port() const noexcept { return port_; }
  // Returns defaultConfig() with host 127.0.0.1 and port().
  ClientConfig config() const;

  // Ends the current holdUntilReleased step (or the next one to come).
  void release();
  // Waits until the script has run and the last connection has ended;
  // returns every byte received, in order. REQUIRES: a client connected
  // and closes its connection, else this waits for ever.
  Bytes finish();
  // Returns the bytes received so far.
  Bytes received() const;
  // Returns the number of connections accepted so far.
  std::size_t connections() const;

 private:
  void run(std::vector<ServerStep> script);
  // Each returns false when the server is stopping.
  bool waitReadable(int fd);
  bool accept(int& connection);
  // Appends up to `count` received bytes to received_; returns how many
  // arrived before the client closed (or the server stopped).
  std::size_t readUpTo(int connection, std::size_t count);
  void drainAndClose(int& connection);
  bool stopping() const;

  int listenFd_ = -1;
  int wakeRead_ = -1;  // readable once the destructor asks to stop
  int wakeWrite_ = -1;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Bytes received_;
  std::size_t connections_ = 0;
  bool released_ = false;
  bool stopping_ = false;
  bool finished_ = false;

  std::thread thread_;  // last: starts once everything above is set up
};

// --- bytes of messages -----------------------------------------------------

// Returns the bytes of a text.
Bytes bytesOf(std::string_view text);

// Returns a whole message of any kind code (in range or not): message()
// of wire_bytes.h.
Bytes replyMessage(std::uint32_t kind, const Bytes& payload, std::uint32_t requestId = 1);
// mkOk with an empty payload.
Bytes okReply();
// mkComplete carrying `count`.
Bytes completeReply(std::uint32_t count);
// mkError with the code and the message.
Bytes errorReply(std::uint32_t code, std::string_view message);
// mkResultSet: names, one kind per column, and rows of encoded values
// (see the value encoders below).
Bytes resultSetReply(const std::vector<std::string>& columns, const std::vector<FieldKind>& kinds,
                     const std::vector<std::vector<Bytes>>& rows);

// Encoded typed values for result-set rows.
Bytes nullValue();
Bytes int64Value(std::int64_t value);
Bytes stringValue(std::string_view text);

// What the client sends: the query message and the close message.
Bytes queryMessage(std::uint32_t requestId, std::string_view sql);
Bytes closeMessage(std::uint32_t requestId);

}  // namespace vusk::test
