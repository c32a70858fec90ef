// The wire client's operations: settings, connect, request ids, query
// and close.
#include <exception>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "quelmdb_client/operation.h"
#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_client/resolve.h"
#include "quelmdb_client/socket_errors.h"

namespace vusk {

namespace {

asio::awaitable<void> connectBody(ClientRef client,
                                  std::vector<asio::ip::tcp::endpoint> addresses) {
  co_await client->connectTo(std::move(addresses));
  client->connected = true;
}

asio::awaitable<QueryResult> queryBody(ClientRef client, Bytes message) {
  co_await client->sendAll(message);
  co_return co_await readResponse(std::move(client));
}

asio::awaitable<void> sendBody(ClientRef client, Bytes message) {
  co_await client->sendAll(message);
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

ClientRef newClient(const ClientConfig& config) {
  std::shared_ptr<asio::io_context> loop;
  try {
    // One thread runs this loop, so Asio may skip its cross-thread care.
    loop = std::make_shared<asio::io_context>(1);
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
  if (client->outOfStep()) return failedFuture<QueryResult>(IOError("Connection closed"));
  Bytes message;
  try {
    message = makeQueryMessage(id, sql);
  } catch (const CatchableError&) {
    return failedFuture<QueryResult>(std::current_exception());
  }
  return startOperationNow(client, queryBody(client, std::move(message)));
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
  client.closeSocket();
  client.connected = false;
}

}  // namespace vusk
