// The awaitable core of readQueryResponse (quelmdb_client.h), which
// `query` awaits directly after its send: no future and no frame between.
#pragma once

#include <asio/awaitable.hpp>

#include "quelmdb_client/quelmdb_client.h"

namespace vusk::detail {

// Reads the answer to the query just sent, as readQueryResponse tells.
// Holds its own ClientRef while it runs.
asio::awaitable<QueryResult> readQueryResponse(ClientRef client);

}  // namespace vusk::detail
