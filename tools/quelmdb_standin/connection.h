// One client connection of the stand-in server, served as a coroutine on
// the server's event loop.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>

#include "sql_engine.h"
#include "standin_log.h"

namespace vusk {

// Serves requests on `socket` until the client sends mkClose or goes
// away: each query runs in `engine` and is answered; an unknown kind or a
// broken query payload is answered with an mkError (kBadRequestCode); a
// payload longer than kMaxRequestPayload is answered so and the
// connection dropped. Nothing a client sends ends it by an exception:
// when memory runs out, the request being served is answered with an
// mkError (SQLITE_NOMEM) where that can still be sent, and the connection
// dropped.
// REQUIRES: `engine` and `log` outlive the event loop that runs it.
asio::awaitable<void> serveConnection(asio::ip::tcp::socket socket, SqlEngine& engine,
                                      const StandinLog& log, std::uint64_t connectionNumber);

}  // namespace vusk
