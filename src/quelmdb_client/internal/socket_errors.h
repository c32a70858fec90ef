// How the client sorts the error codes of its socket calls.
#pragma once

#include <asio/error.hpp>
#include <system_error>

namespace vusk {

// Raises OSError with the operating system's text for the error.
[[noreturn]] void raiseSocketError(const std::error_code& error);

// Returns true when the call must wait for the socket to become ready.
bool wouldBlock(const std::error_code& error) noexcept;

// Returns true for a connection that was reset or broken: a send counts
// as done and a receive as the peer having closed.
bool connectionLost(const std::error_code& error) noexcept;

}  // namespace vusk
