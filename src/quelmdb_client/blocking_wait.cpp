#include <asio/io_context.hpp>
#include <system_error>

#include "common/errors.h"
#include "quelmdb_client/quelmdb_client.h"

namespace vusk {

std::size_t runPass(asio::io_context& loop, std::chrono::milliseconds timeout) {
  // A loop that ran out of work stops; it must run again for the next
  // operation.
  if (loop.stopped()) loop.restart();
  std::size_t ran = 0;
  try {
    ran = loop.run_one_for(timeout);
  } catch (const std::system_error& e) {
    throw OSError(e.code().message());
  }
  // An unfinished operation always waits on its socket or has a handler
  // due, so a loop without any work means the future can never finish.
  check(ran > 0 || !loop.stopped(),
        "event loop ran out of work before the awaited future finished");
  return ran;
}

}  // namespace vusk
