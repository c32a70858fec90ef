#include <asio/io_context.hpp>

#include "common/errors.h"
#include "quelmdb_client/internal/client_socket.h"
#include "quelmdb_client/quelmdb_client.h"

namespace vusk {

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
