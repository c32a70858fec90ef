// The QuelmDB wire client: settings, one TCP connection, numbered
// requests, the reading of each answer and the close message.
//
// `connect` and `query` on a Client are asynchronous: they return a
// future at once and never raise at the call. Their twins on SyncClient
// block, running passes of the client's event loop until the future is
// finished, and raise the very error object that failed it.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_client/future.h"
#include "quelmdb_client/query_result.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {

struct ClientConfig {
  std::string host;
  std::int64_t port = 0;  // connecting uses its low 16 bits
  std::string database;   // stored, never sent
  std::string user;       // stored, never sent
  std::string password;   // stored, never sent
  std::int64_t numericSetting1 = 0;
  std::int64_t numericSetting2 = 0;
};

// Host 127.0.0.1, port 9472, database "default", a fixed default user
// name, empty password, 30000 and 3.
ClientConfig defaultConfig();

// Runs one pass of the event loop: waits at most `timeout` for work,
// runs what became ready, and returns as soon as any work was done.
// Restarts a loop that had stopped. Returns the number of handlers run.
using PassFunction = std::function<std::size_t(asio::io_context&, std::chrono::milliseconds)>;
std::size_t runPass(asio::io_context& loop, std::chrono::milliseconds timeout);
inline constexpr std::chrono::milliseconds kPassTimeout{500};

// The blocking wait: tests the future first, then runs passes of at most
// kPassTimeout until it is finished; no overall time-out. An error raised
// by a pass ends the wait.
template <typename T>
T waitFor(asio::io_context& loop, Future<T> future, const PassFunction& pass = runPass) {
  while (!future.finished()) pass(loop, kPassTimeout);
  return future.take();
}

class Client;
using ClientRef = std::shared_ptr<Client>;

// A shared object; every operation in progress holds a ClientRef so the
// client outlives it.
class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(const ClientConfig& config, std::shared_ptr<asio::io_context> loop);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const ClientConfig config;  // never changed after newClient
  bool connected = false;
  std::uint32_t requestId = 0;  // the id handed out last

  asio::io_context& loop() noexcept { return *loop_; }
  asio::ip::tcp::socket& socket() noexcept { return socket_; }

  // Delivers exactly n bytes, fewer only when the peer has closed or
  // reset the connection. Served first from the read-ahead buffer.
  Future<Bytes> receiveExactly(std::size_t n);
  // Writes every byte; a reset or broken connection counts as sent.
  Future<void> sendAll(Bytes message);

 private:
  std::shared_ptr<asio::io_context> loop_;  // declared first: outlives socket_
  asio::ip::tcp::socket socket_;
  Bytes readAhead_;
  std::size_t readAheadPos_ = 0;
};

// A new client with its own event loop, or on the given one. The socket
// (IPv4, TCP, non-blocking, close-on-exec) is made at once; OSError when
// the operating system refuses it.
ClientRef newClient(const ClientConfig& config);
ClientRef newClient(const ClientConfig& config, std::shared_ptr<asio::io_context> loop);

// Resolves the host at the call (IPv4 only), then tries each address.
Future<void> connect(const ClientRef& client);
// requestId + 1, wrapping from 2^32 - 1 to 0.
std::uint32_t nextId(Client& client);
// "Not connected" (IOError, no id taken) when not connected; otherwise
// one request and its answer.
Future<QueryResult> query(const ClientRef& client, std::string sql);
// Blocking. Sends the close message of a connected client (ordinary
// errors of the send dropped), closes the socket, clears `connected`.
// Does nothing on a client that is not connected.
void close(Client& client, const PassFunction& pass = runPass);

// Reads the answer to the query just sent (the reply, and after a result
// set one closing message).
Future<QueryResult> readQueryResponse(const ClientRef& client);

class SyncClient;
using SyncClientRef = std::shared_ptr<SyncClient>;

class SyncClient {
 public:
  explicit SyncClient(ClientRef c) : client(std::move(c)) {}
  ClientRef client;
  // The pass the blocking wait runs; tests may count or stop passes.
  PassFunction pass = runPass;
};

SyncClientRef newSyncClient(const ClientConfig& config);
void connect(SyncClient& client);
QueryResult query(SyncClient& client, std::string_view sql);
void close(SyncClient& client);

}  // namespace vusk
