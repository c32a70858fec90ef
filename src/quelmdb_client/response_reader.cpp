// The socket side of reading one answer: the response parser says how
// many bytes it needs next, and the client's receive delivers them.
#include "common/errors.h"
#include "quelmdb_client/operation.h"
#include "quelmdb_client/quelmdb_client.h"
#include "quelmdb_client/response_parser.h"

namespace vusk {

asio::awaitable<QueryResult> readResponse(ClientRef client) {
  if (client->outOfStep()) throw IOError("Connection closed");
  ResponseParser parser;
  while (!parser.done()) {
    // Fewer bytes than wanted only when the peer closed: the parser
    // decides what that means at this point of the conversation.
    const Bytes received = co_await client->receiveExactly(parser.wanted());
    try {
      parser.feed(received);
    } catch (...) {
      if (parser.outOfStep()) client->markOutOfStep();
      throw;
    }
  }
  co_return parser.take();
}

Future<QueryResult> readQueryResponse(const ClientRef& client) {
  return startOperation(client, readResponse(client));
}

}  // namespace vusk
