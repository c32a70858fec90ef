// The wire client's operations: settings, connect, request ids, query,
// the reading of an answer, and close.
#include <asio/io_context.hpp>
#include <exception>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "quelmdb_client/answer_assembler.h"
#include "quelmdb_client/internal/client_socket.h"
#include "quelmdb_client/internal/operation.h"
#include "quelmdb_client/internal/resolve.h"
#include "quelmdb_client/internal/socket_errors.h"
#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {

namespace {

asio::awaitable<void> connectBody(ClientRef client,
                                  std::vector<asio::ip::tcp::endpoint> addresses) {
  co_await client->socket().connectTo(std::move(addresses));
  client->connected = true;
}

// Reads the answer to the query just sent, as readQueryResponse tells:
// the answer assembler says how many bytes it needs next, and the client's
// reads deliver them into its receive buffer. `query` awaits this directly
// after its send, with no future and no frame between. Holds its own
// ClientRef while it runs.
asio::awaitable<QueryResult> readAnswer(ClientRef client) {
  ClientSocket& socket = client->socket();
  if (socket.outOfStep()) throw IOError("Connection closed");
  ReceiveBuffer& received = socket.received();
  AnswerAssembler assembler;
  while (!assembler.done()) {
    // Fewer bytes than wanted only when the stream has ended: the assembler
    // decides what that means at this point of the conversation.
    while (!received.want(assembler.wanted())) {
      std::size_t count = 0;
      if (!socket.readReady(count)) count = co_await socket.readSome();
      socket.recordRead(count);
    }
    try {
      assembler.feed(received.take());
    } catch (...) {
      if (assembler.outOfStep()) socket.markOutOfStep();
      throw;
    }
  }
  co_return assembler.take();
}

// The rest of a query whose message the socket did not take at once.
asio::awaitable<QueryResult> sendThenRead(ClientRef client, Bytes message, std::size_t sent) {
  co_await client->socket().sendAll(ByteView(message).subspan(sent));
  co_return co_await readAnswer(std::move(client));
}

asio::awaitable<void> sendBody(ClientRef client, Bytes message) {
  co_await client->socket().sendAll(message);
}

}  // namespace

ClientConfig defaultConfig() {
  ClientConfig config;
  config.host = "127.0.0.1";
  config.port = 9472;
  config.database = "default";
  config.user = std::string(kDefaultUser);
  config.password = "";
  config.numericSetting1 = 30000;
  config.numericSetting2 = 3;
  return config;
}

std::uint16_t connectPort(std::int64_t port) {
  // Conversion to an unsigned type is modular: exactly the low 16 bits.
  return static_cast<std::uint16_t>(port);
}

Client::Client(Key, const ClientConfig& config, std::shared_ptr<asio::io_context> loop)
    : config(config), loop_(std::move(loop)), socket_(std::make_unique<ClientSocket>(*loop_)) {}

Client::~Client() = default;

bool Client::busy() const noexcept { return socket_->busy(); }

bool Client::outOfStep() const noexcept { return socket_->outOfStep(); }

ClientRef newClient(const ClientConfig& config) {
  std::shared_ptr<asio::io_context> loop;
  try {
    // One thread runs this loop, so Asio may skip every lock of its own.
    loop = std::make_shared<asio::io_context>(ASIO_CONCURRENCY_HINT_UNSAFE);
  } catch (const std::system_error& e) {
    raiseSocketError(e.code());
  }
  return newClient(config, std::move(loop));
}

ClientRef newClient(const ClientConfig& config, std::shared_ptr<asio::io_context> loop) {
  check(loop != nullptr, "newClient without an event loop");
  try {
    return std::make_shared<Client>(Client::Key{}, config, std::move(loop));
  } catch (const std::system_error& e) {
    // The loop makes its own descriptors (an eventfd, the epoll instance)
    // when the first socket joins it, and Asio raises their refusal as
    // its own error type.
    raiseSocketError(e.code());
  }
}

Future<void> connect(const ClientRef& client) {
  std::vector<asio::ip::tcp::endpoint> addresses;
  try {
    addresses = resolveIPv4(client->config.host, connectPort(client->config.port));
  } catch (const CatchableError&) {
    return failedFuture<void>(std::current_exception());
  }
  return startOperation(client, connectBody(client, std::move(addresses)));
}

std::uint32_t nextId(Client& client) {
  // Unsigned arithmetic wraps from 2^32 - 1 to 0 by itself.
  client.requestId = client.requestId + 1;
  return client.requestId;
}

Future<QueryResult> query(const ClientRef& client, std::string_view sql) {
  if (!client->connected) return failedFuture<QueryResult>(IOError("Not connected"));
  const std::uint32_t id = nextId(*client);
  ClientSocket& socket = client->socket();
  if (socket.outOfStep()) return failedFuture<QueryResult>(IOError("Connection closed"));
  Bytes& message = socket.message();
  std::size_t sent = 0;
  try {
    writeQueryMessage(message, id, sql);
    // Sent at the call: the server can start on it before any pass.
    sent = socket.sendNow(message);
  } catch (const CatchableError&) {
    return failedFuture<QueryResult>(std::current_exception());
  }
  Future<QueryResult> answer = Future<QueryResult>::reusing(socket.spareAnswer());
  if (sent == message.size()) {
    return startOperationNow(client, readAnswer(client), std::move(answer));
  }
  // The rest goes out from the operation's own copy, so that the kept
  // buffer never changes under a send in progress.
  return startOperationNow(client, sendThenRead(client, std::move(message), sent),
                           std::move(answer));
}

Future<QueryResult> readQueryResponse(const ClientRef& client) {
  return startOperationNow(client, readAnswer(client));
}

void close(Client& client, const PassFunction& pass) {
  if (!client.connected) return;
  try {
    const std::uint32_t id = nextId(client);
    Bytes message = buildMessage(MessageKind::mkClose, id, {});
    const ClientRef self = client.shared_from_this();
    waitFor(client.loop(), startOperation(self, sendBody(self, std::move(message))), pass);
  } catch (const CatchableError&) {
    // The close message is a courtesy to the server: the socket is closed
    // whether or not it got through.
  }
  client.socket().close();
  client.connected = false;
}

}  // namespace vusk
