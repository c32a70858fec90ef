/*
 * Accepts connections and serves each in a coroutine of its own on one event loop. The constructor
 * opens the database and already listens; run() then publishes the port, starts the accept loop
 * and blocks in the event loop until it is stopped. The coroutines share the engine and the log by
 * reference.
 */
#include "standin_server.h"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/errors.h"
#include "connection.h"

namespace vusk {

namespace {

using asio::ip::tcp;

// A failure that escapes a coroutine is a fault of the server: it leaves
// run() so that the program ends with its report.
void rethrowFailure(std::exception_ptr failure) {
  // The pointer is null when the coroutine ended normally.
  if (failure) std::rethrow_exception(failure);
}

std::string listenFailure(std::uint16_t port, const asio::error_code& failure) {
  return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + failure.message();
}

// Written under a temporary name and renamed, so that whoever waits for
// the file never reads half of it.
void writePortFile(const std::string& path, std::uint16_t port) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << port << '\n';
    // Closed before the test, because buffered bytes may fail to reach the disk only at this
    // point.
    out.close();
    if (!out) throw IOError("cannot write port file " + temporary);
  }
  std::error_code failure;
  std::filesystem::rename(temporary, path, failure);
  if (failure) {
    // Reuses the error code, since the outcome of the cleanup doesn't change what is reported.
    std::filesystem::remove(temporary, failure);
    throw IOError("cannot write port file " + path);
  }
}

}  // namespace

StandinServer::StandinServer(const StandinOptions& options, std::ostream& log)
    : log_(log, options.verbose),
      engine_(options.databasePath, SqlEngineLimits{.statementTime = options.statementTimeout}),
      acceptor_(loop_),
      portFile_(options.portFile) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options.port);
  asio::error_code failure;
  // Each step runs only if the ones before it succeeded, so `failure` still holds the first error
  // when it is tested at the end.
  acceptor_.open(endpoint.protocol(), failure);
  if (!failure) acceptor_.set_option(tcp::acceptor::reuse_address(true), failure);
  if (!failure) acceptor_.bind(endpoint, failure);
  if (!failure) acceptor_.listen(asio::socket_base::max_listen_connections, failure);
  if (failure) throw OSError(listenFailure(options.port, failure));
  // Asked of the socket, because with options.port 0 the system picks the number during bind.
  port_ = acceptor_.local_endpoint().port();
  log_.announce("listening on 127.0.0.1:" + std::to_string(port_));
  log_.line(options.databasePath.empty() ? std::string("serving an in-memory database")
                                         : "serving database " + options.databasePath);
}

void StandinServer::run() {
  // The socket has listened since construction, so a client that connects as soon as the file
  // appears waits in the backlog until the loop runs.
  if (!portFile_.empty()) writePortFile(portFile_, port_);
  asio::co_spawn(loop_, acceptConnections(), rethrowFailure);
  loop_.run();
}

asio::awaitable<void> StandinServer::acceptConnections() {
  // Makes awaited operations return their error code as a value instead of throwing it, which
  // would end the accept loop through rethrowFailure.
  constexpr auto noThrow = asio::experimental::as_tuple(asio::use_awaitable);
  for (;;) {
    auto [failure, socket] = co_await acceptor_.async_accept(noThrow);
    if (failure == asio::error::operation_aborted) co_return;
    if (failure) {
      // Out of descriptors and the like: wait a little instead of spinning.
      log_.line("accept failed: " + failure.message());
      asio::steady_timer pause(loop_, std::chrono::milliseconds(100));
      co_await pause.async_wait(noThrow);
      continue;
    }
    // Counted before the spawn, so the first connection gets number 1.
    ++connectionsAccepted_;
    asio::co_spawn(loop_, serveConnection(std::move(socket), engine_, log_, connectionsAccepted_),
                   rethrowFailure);
  }
}

}  // namespace vusk
