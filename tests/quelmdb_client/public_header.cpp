// Compiled alone by the test "ClientHeader.NeedsNoAsio": the client's
// public header, with everything a caller of the blocking client uses.
#include "quelmdb_client/quelmdb_client.h"

namespace vusk {

QueryResult firstAnswer(const ClientConfig& config, std::string_view sql) {
  const SyncClientRef client = newSyncClient(config);
  connect(*client);
  QueryResult result = query(*client, sql);
  close(*client);
  return result;
}

QueryResult waitedAnswer(const ClientRef& client, std::string_view sql) {
  return waitFor(client->loop(), query(client, sql));
}

}  // namespace vusk
