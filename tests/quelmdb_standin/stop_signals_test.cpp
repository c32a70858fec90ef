// The last resort of a stop: a process whose main thread does not return.
#include "stop_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace vusk {
namespace {

TEST(StopSignalsDeathTest, EndsAProcessThatIsStillBusyAfterItsGrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          ::alarm(30);  // without the last resort: SIGALRM, not a hung test
          const StopSignals stopSignals([] { (void)!::write(STDERR_FILENO, "asked\n", 6); },
                                        std::chrono::milliseconds(100));
          ::kill(::getpid(), signal);
          // A statement that ignores the request: the main thread never returns.
          for (;;) ::pause();
        },
        ::testing::ExitedWithCode(0),
        "^asked\nquelmdb_standin: still busy 100 ms after the stop signal; ending now\n$")
        << signal;
  }
}

}  // namespace
}  // namespace vusk
