// The socket side of reading one answer: the response parser says how
// many bytes it needs next, and the client's reads deliver them into its
// receive buffer.
#include "quelmdb_client/internal/response_reader.h"

#include "common/errors.h"
#include "quelmdb_client/internal/client_socket.h"
#include "quelmdb_client/internal/operation.h"
#include "quelmdb_client/response_parser.h"

namespace vusk {

asio::awaitable<QueryResult> detail::readQueryResponse(ClientRef client) {
  ClientSocket& socket = client->socket();
  if (socket.outOfStep()) throw IOError("Connection closed");
  ReceiveBuffer& received = socket.received();
  ResponseParser parser;
  while (!parser.done()) {
    // Fewer bytes than wanted only when the stream has ended: the parser
    // decides what that means at this point of the conversation.
    while (!received.want(parser.wanted())) {
      std::size_t count = 0;
      if (!socket.readReady(count)) count = co_await socket.readSome();
      socket.recordRead(count);
    }
    try {
      parser.feed(received.take());
    } catch (...) {
      if (parser.outOfStep()) socket.markOutOfStep();
      throw;
    }
  }
  co_return parser.take();
}

Future<QueryResult> readQueryResponse(const ClientRef& client) {
  return startOperationNow(client, detail::readQueryResponse(client));
}

}  // namespace vusk
