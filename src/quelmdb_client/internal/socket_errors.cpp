#include "quelmdb_client/internal/socket_errors.h"

#include "common/errors.h"

namespace vusk {

void raiseSocketError(const std::error_code& error) {
  // System errors carry the C library's text, as every other OSError does.
  if (error.category() == asio::system_category()) raiseOSError(error.value());
  throw OSError(error.message());
}

bool wouldBlock(const std::error_code& error) noexcept {
  return error == asio::error::would_block || error == asio::error::try_again;
}

bool connectionLost(const std::error_code& error) noexcept {
  return error == asio::error::connection_reset || error == asio::error::broken_pipe ||
         error == asio::error::network_reset;
}

}  // namespace vusk
