// Stops the server on SIGTERM or SIGINT. The signals are awaited on a
// thread of their own, so that one is seen at once even while a long
// statement holds the server's event loop.
#pragma once

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <thread>

namespace vusk {

class StopSignals {
 public:
  // From now on, the first SIGTERM or SIGINT calls `requestStop` (on this
  // object's thread). Should the process still be running `grace` later,
  // it writes "quelmdb_standin: still busy <grace> ms after the stop
  // signal; ending now" on standard error and ends with exit code 0: an
  // SQLite journal keeps a database file consistent across that.
  // REQUIRES: `requestStop` is safe to call from another thread.
  explicit StopSignals(std::function<void()> requestStop,
                       std::chrono::milliseconds grace = std::chrono::seconds(1));
  // Stops waiting for the signals; returns once the thread has ended.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void onSignal();

  std::function<void()> requestStop_;
  std::chrono::milliseconds grace_;
  asio::io_context loop_;
  asio::signal_set signals_;
  asio::steady_timer lastChance_;
  std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace vusk
