// The QuelmDB wire client: settings, one TCP connection, numbered
// requests, the reading of each answer and the close message.
//
// `connect` and `query` on a Client are asynchronous: they return a
// future at once and never raise at the call; every failure fails the
// future. Their twins on SyncClient block, running passes of the client's
// event loop until the future is finished, and raise the very error
// object that failed it. `close` is blocking in both forms.
//
// One thread: the event loop is run only by the blocking wait (or by a
// caller's own passes); nothing here starts a thread or takes a lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "quelmdb_client/future.h"
#include "quelmdb_client/query_result.h"

// The event loop; callers that run passes of their own include Asio.
namespace asio {
class io_context;
}  // namespace asio

namespace vusk {

// Settings of one connection. Only host and port reach the network.
struct ClientConfig {
  std::string host;
  std::int64_t port = 0;             // connecting uses its low 16 bits
  std::string database;              // stored, never sent
  std::string user;                  // stored, never sent
  std::string password;              // stored, never sent
  std::int64_t numericSetting1 = 0;  // read by no operation
  std::int64_t numericSetting2 = 0;  // read by no operation
};

// Returns host "127.0.0.1", port 9472, database "default", the default
// user name kDefaultUser, an empty password, 30000 and 3.
ClientConfig defaultConfig();
inline constexpr std::string_view kDefaultUser = "vuskforum";

// Returns the TCP port a connection uses: the low 16 bits of `port` read
// as unsigned (75008 -> 9472, 65536 -> 0, -1 -> 65535). No range check.
std::uint16_t connectPort(std::int64_t port);

// One pass of the event loop: waits at most `timeout` for ready work,
// runs one piece of it and returns the number of handlers run (0 after a
// time-out). A pass returns as soon as any work was done.
using PassFunction = std::function<std::size_t(asio::io_context&, std::chrono::milliseconds)>;
inline constexpr std::chrono::milliseconds kPassTimeout{500};

// The default pass. Restarts a loop that had stopped. Raises OSError for a
// failure of the loop itself, and AssertionDefect when the loop has no
// work left at all (nothing could ever finish the awaited future).
std::size_t runPass(asio::io_context& loop, std::chrono::milliseconds timeout);

// The blocking wait: tests the future first (a finished one runs no
// pass), then runs passes of kPassTimeout until it is finished; no overall
// time-out. Returns the value or rethrows the future's own error object.
// An error raised by a pass ends the wait and reaches the caller.
template <typename T>
T waitFor(asio::io_context& loop, Future<T> future, const PassFunction& pass = runPass) {
  while (!future.finished()) pass(loop, kPassTimeout);
  return future.take();
}

class Client;
using ClientRef = std::shared_ptr<Client>;
// The client's connection behind the scenes: its socket, read-ahead
// buffer and operations (quelmdb_client/internal/client_socket.h).
class ClientSocket;

// A shared object made only by newClient. Every operation in progress
// holds a ClientRef, so the client outlives it even when the caller drops
// it. At most one operation may be in progress at a time: answers are
// matched to requests by their order on the connection alone.
class Client : public std::enable_shared_from_this<Client> {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Use newClient. Raises OSError when the operating system refuses the
  // socket. REQUIRES: loop != nullptr.
  Client(Key, const ClientConfig& config, std::shared_ptr<asio::io_context> loop);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const ClientConfig config;    // the client's own copy; never changed
  bool connected = false;       // set by a successful connect, cleared by close
  std::uint32_t requestId = 0;  // the request id handed out last

  // Returns the event loop the socket is registered with.
  asio::io_context& loop() noexcept { return *loop_; }

  // Returns true while an asynchronous operation holds this client.
  bool busy() const noexcept;

  // Returns true once a reply was given up before its end (malformed or
  // too large): where the server's next message starts is unknown, so
  // nothing more is read from this connection.
  bool outOfStep() const noexcept;

  // Returns the connection the operations work on.
  ClientSocket& socket() noexcept { return *socket_; }

 private:
  std::shared_ptr<asio::io_context> loop_;  // declared first: outlives socket_
  std::unique_ptr<ClientSocket> socket_;

  friend ClientRef newClient(const ClientConfig& config, std::shared_ptr<asio::io_context> loop);
};

// Returns a new client on its own event loop, unconnected, requestId 0;
// its socket (IPv4, TCP, non-blocking, close-on-exec) is made at once.
// Raises OSError when the operating system refuses the socket.
ClientRef newClient(const ClientConfig& config);
// The same on the given loop. REQUIRES: loop != nullptr.
ClientRef newClient(const ClientConfig& config, std::shared_ptr<asio::io_context> loop);

// Resolves the host at the call (IPv4 only; this holds up the thread),
// then tries each address on the port connectPort(config.port). Nothing
// is sent. Fails with OSError "... Additional info: <resolver text>" for
// a name that does not resolve, IOError "Couldn't resolve address: <host>"
// for no usable IPv4 address, and the OSError of the last address tried.
// On a connected client the socket refuses (OSError) and the client stays
// connected over its first connection.
Future<void> connect(const ClientRef& client);

// Returns requestId + 1, wrapping from 2^32 - 1 to 0, and stores it.
std::uint32_t nextId(Client& client);

// Fails with IOError "Not connected" (taking no id, sending nothing) when
// not connected; otherwise takes the next id, sends the query message with
// the SQL text unchanged and reads its answer as readQueryResponse does,
// within the same operation. The operation starts at the call: the
// message leaves before any pass when the socket takes it at once. An id once taken stays used,
// whatever happens next. On a client out of step it takes the id but sends nothing (the server
// would run the statement, its answer unreadable) and fails with IOError "Connection closed".
Future<QueryResult> query(const ClientRef& client, std::string_view sql);

// Blocking. On a connected client: sends the close message with a fresh
// id and waits for the send with `pass` (ordinary errors of that dropped),
// closes the socket and clears `connected`. Does nothing otherwise. An
// error of closing the socket is raised, and the client then stays marked
// connected.
void close(Client& client, const PassFunction& pass = runPass);

// Reads the answer to the query just sent: the reply, and after a result
// set one closing message; nothing more. Returns its future at once; the
// read goes on as the loop runs. Fails with what the answer assembler
// (answer_assembler.h) raises ("Connection closed", "Error <code>:
// <message>", a malformed or too large reply) or OSError for a failed
// receive. Changes nothing in the client but its read-ahead buffer, and
// marks it out of step when the assembler gave up a reply before its end.
// On a client already out of step it reads nothing and fails with
// "Connection closed". `query` reads the same way, straight after its
// send.
Future<QueryResult> readQueryResponse(const ClientRef& client);

class SyncClient;
using SyncClientRef = std::shared_ptr<SyncClient>;

// The blocking client around one Client.
class SyncClient {
 public:
  // REQUIRES: c != nullptr.
  explicit SyncClient(ClientRef c) : client(std::move(c)) {}
  // A SyncClient dropped while an operation of its client is unfinished
  // (only possible after a pass raised) closes the client's socket and
  // runs the loop until that operation has ended, so that nothing keeps
  // the client alive.
  ~SyncClient();
  SyncClient(const SyncClient&) = delete;
  SyncClient& operator=(const SyncClient&) = delete;

  ClientRef client;
  // The pass the blocking wait runs; tests may count or stop passes.
  PassFunction pass = runPass;
};

// Returns a SyncClient around newClient(config); raises what it raises.
SyncClientRef newSyncClient(const ClientConfig& config);
// Blocking twins: wait for the asynchronous operation of `client.client`
// with `client.pass` and return its value or raise its error.
void connect(SyncClient& client);
QueryResult query(SyncClient& client, std::string_view sql);
// close on client.client with client.pass.
void close(SyncClient& client);

}  // namespace vusk
