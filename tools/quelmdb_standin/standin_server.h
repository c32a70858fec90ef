// The QuelmDB stand-in server: listens on 127.0.0.1, serves every
// connection on one thread with its event loop, and runs each statement
// in one SQLite database that all connections share.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <ostream>
#include <string>

#include "sql_engine.h"
#include "standin_log.h"
#include "standin_options.h"

namespace vusk {

class StandinServer {
 public:
  // Opens the database, listens on 127.0.0.1:options.port and writes
  // "listening on 127.0.0.1:<port>" to `log`. Raises IOError when the
  // database cannot be opened, OSError "cannot listen on 127.0.0.1:<port>:
  // <reason>". Diagnostic lines follow on `log` when options.verbose;
  // REQUIRES: `log` outlives the server.
  StandinServer(const StandinOptions& options, std::ostream& log);
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  // Returns the port it listens on (the chosen one when asked for 0).
  std::uint16_t port() const noexcept { return port_; }

  // Returns the event loop, e.g. for a signal handler of the program.
  asio::io_context& loop() noexcept { return loop_; }

  // Writes the port file when one was asked for (whole, by a rename: its
  // appearance tells a waiting script that the server is ready), then
  // serves connections until stop(). Raises IOError when the port file
  // cannot be written. REQUIRES: called once, on one thread.
  void run();

  // Makes run() return soon, interrupting the running statement if any;
  // safe to call from any thread.
  void stop() noexcept {
    engine_.requestStop();
    loop_.stop();
  }

 private:
  asio::awaitable<void> acceptConnections();

  // Declared in this order so that the loop, and with it every unfinished
  // connection, is destroyed before the engine and the log it uses.
  StandinLog log_;
  SqlEngine engine_;
  asio::io_context loop_;
  asio::ip::tcp::acceptor acceptor_;
  std::string portFile_;
  std::uint16_t port_ = 0;
  std::uint64_t connectionsAccepted_ = 0;
};

}  // namespace vusk
