// Test helpers: the stand-in server on a thread of the test, and a
// blocking connection that sends raw bytes and decodes the replies with
// the client library's AnswerAssembler.
#pragma once

#include <cstdint>
#include <sstream>
#include <string_view>
#include <thread>

#include "quelmdb_client/query_result.h"
#include "quelmdb_client/wire_encoding.h"
#include "standin_server.h"

namespace vusk::test {

// Runs a StandinServer (default: ephemeral port, in-memory database) on
// its own thread until destroyed.
class ServerThread {
 public:
  // Starts serving at once; raises as StandinServer's constructor does.
  explicit ServerThread(StandinOptions options = portZero());
  // Stops the server and waits for its thread.
  ~ServerThread();
  // Returns the port the server listens on.
  std::uint16_t port() const noexcept { return server_.port(); }

  // Returns options with port 0 and everything else at its default.
  static StandinOptions portZero();

 private:
  std::ostringstream log_;
  StandinServer server_;
  std::thread thread_;
};

class WireConnection {
 public:
  // Connects to 127.0.0.1:port. Raises OSError.
  explicit WireConnection(std::uint16_t port);
  ~WireConnection();
  WireConnection(const WireConnection&) = delete;
  WireConnection& operator=(const WireConnection&) = delete;

  // Sends all bytes. Raises OSError.
  void send(ByteView bytes);

  // Returns exactly n bytes, fewer only when the server closed. Raises
  // IOError when nothing comes for 30 s, so a silent server fails the
  // test instead of hanging it.
  Bytes receive(std::size_t n);

  // Returns the decoded reply to what was sent; raises as the client
  // would ("Error <code>: <message>", "Connection closed").
  QueryResult readReply();

  // Sends one query message and returns readReply().
  QueryResult query(std::string_view sql, std::uint32_t requestId = 1);

  // Returns the error text of a query that must fail ("" when it did not).
  std::string queryError(std::string_view sql);

  // Returns true when the server closes the connection without sending
  // anything more.
  bool closedByServer();

 private:
  int fd_ = -1;
};

// Returns the 12 bytes of a message header.
Bytes headerBytes(std::uint32_t kind, std::uint32_t payloadLength, std::uint32_t requestId);

}  // namespace vusk::test
