/*
 * Runs a private event loop on its own thread and waits there for one signal. That signal calls
 * the stop callback and starts the grace timer, which ends the process unless this object is
 * destroyed first. The wait isn't renewed, so a second signal doesn't restart the timer.
 */
#include "stop_signals.h"

#include <unistd.h>

#include <csignal>
#include <string>

namespace vusk {

StopSignals::StopSignals(std::function<void()> requestStop, std::chrono::milliseconds grace)
    : requestStop_(std::move(requestStop)),
      grace_(grace),
      signals_(loop_, SIGTERM, SIGINT),
      lastChance_(loop_),
      thread_([this] {
        signals_.async_wait([this](const asio::error_code& failure, int) {
          if (!failure) onSignal();
        });
        loop_.run();
      }) {}

StopSignals::~StopSignals() {
  // Abandons a pending signal wait or grace timer; without this, join() would block until they
  // completed.
  loop_.stop();
  thread_.join();
}

void StopSignals::onSignal() {
  requestStop_();
  lastChance_.expires_after(grace_);
  lastChance_.async_wait([this](const asio::error_code& failure) {
    if (failure) return;
    // The main thread may be anywhere: write(2) and _exit touch nothing of it.
    const std::string message = "quelmdb_standin: still busy " + std::to_string(grace_.count()) +
                                " ms after the stop signal; ending now\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(0);
  });
}

}  // namespace vusk
