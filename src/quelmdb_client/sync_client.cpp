// The blocking side of the client: the default pass of the event loop,
// and SyncClient, whose operations wait with it.
#include <asio/io_context.hpp>
#include <system_error>

#include "common/errors.h"
#include "quelmdb_client/internal/client_socket.h"
#include "quelmdb_client/internal/socket_errors.h"
#include "quelmdb_client/quelmdb_client.h"

namespace vusk {

std::size_t runPass(asio::io_context& loop, std::chrono::milliseconds timeout) {
  // A loop that ran out of work stops; it must run again for the next
  // operation.
  if (loop.stopped()) loop.restart();
  std::size_t ran = 0;
  try {
    ran = loop.run_one_for(timeout);
  } catch (const std::system_error& e) {
    raiseSocketError(e.code());
  }
  // An unfinished operation always waits on its socket or has a handler
  // due, so a loop without any work means the future can never finish.
  check(ran > 0 || !loop.stopped(),
        "event loop ran out of work before the awaited future finished");
  return ran;
}

SyncClient::~SyncClient() {
  if (client == nullptr || !client->busy()) return;
  // The unfinished operation holds the client inside the client's own
  // loop; cancelling it ends that cycle. Errors here have nowhere to go.
  try {
    client->socket().close();
  } catch (const CatchableError&) {
  }
  asio::io_context& loop = client->loop();
  if (loop.stopped()) loop.restart();
  while (client->busy() && loop.poll() > 0) {
  }
}

SyncClientRef newSyncClient(const ClientConfig& config) {
  return std::make_shared<SyncClient>(newClient(config));
}

void connect(SyncClient& client) {
  waitFor(client.client->loop(), connect(client.client), client.pass);
}

QueryResult query(SyncClient& client, std::string_view sql) {
  return waitFor(client.client->loop(), query(client.client, sql), client.pass);
}

void close(SyncClient& client) { close(*client.client, client.pass); }

}  // namespace vusk
