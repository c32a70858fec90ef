// How the client's asynchronous operations are started: each one is a
// coroutine on the client's loop that holds a ClientRef, and its outcome
// finishes a Future.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/prefer.hpp>
#include <exception>
#include <type_traits>
#include <utility>

#include "quelmdb_client/internal/asio_fast_path.h"
#include "quelmdb_client/internal/client_socket.h"
#include "quelmdb_client/quelmdb_client.h"

namespace vusk {

namespace detail {

// Finishes `future` with an operation's outcome as its completion handler
// receives it: fails it with `error` when there is one (whatever escaped
// the body, Defects included), else completes it with `value` (nothing
// for a Future<void>).
template <typename T>
void finishWith(Future<T>& future, std::exception_ptr error, auto... value) {
  if (error) {
    future.fail(std::move(error));
  } else {
    future.complete(std::move(value)...);
  }
}

#if VUSK_ASIO_FAST_PATH
// The bottom frame of an eagerly started operation: runs the body and
// finishes the future, the way co_spawn's own entry point does, but
// without first handing the start to the loop.
template <typename T>
asio::awaitable<asio::detail::awaitable_thread_entry_point> eagerEntry(ClientRef client,
                                                                       Future<T> future,
                                                                       asio::awaitable<T> body) {
  // Counted as work, like co_spawn does, so that the loop never looks idle
  // while the operation is alive.
  const auto work =
      asio::prefer(client->loop().get_executor(), asio::execution::outstanding_work.tracked);
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await std::move(body);
    } catch (...) {
      error = std::current_exception();
    }
    client->socket().operationEnded();
    finishWith(future, std::move(error));
  } else {
    try {
      // Straight into the future: the value is moved once.
      future.complete(co_await std::move(body));
    } catch (...) {
      error = std::current_exception();
    }
    client->socket().operationEnded();
    if (error) future.fail(std::move(error));
  }
}
#endif  // VUSK_ASIO_FAST_PATH

}  // namespace detail

// Returns `future`, which `body` finishes; the body starts on the
// client's loop at its next pass. Whatever escapes the body, Defects
// included, fails the future, so that the waiter raises it: nothing is
// swallowed by the loop.
// REQUIRES: body holds its own ClientRef (coroutine parameters by value);
// future unfinished.
template <typename T>
Future<T> startOperation(const ClientRef& client, asio::awaitable<T> body,
                         Future<T> future = Future<T>()) {
  client->socket().operationStarted();
  asio::co_spawn(client->loop(), std::move(body),
                 [client, future](std::exception_ptr error, auto... value) mutable {
                   client->socket().operationEnded();
                   detail::finishWith(future, std::move(error), std::move(value)...);
                 });
  return future;
}

// The same, but where the fast path is built the body runs at once, in
// the caller, up to its first wait. co_spawn hands the start to the loop
// instead, and the loop then polls its sockets before running it: one
// more system call and one more pass for every round trip. The future may
// be finished on return (an operation that failed before its first wait).
// REQUIRES: as for startOperation; called on the thread that runs the loop.
template <typename T>
Future<T> startOperationNow(const ClientRef& client, asio::awaitable<T> body,
                            Future<T> future = Future<T>()) {
#if VUSK_ASIO_FAST_PATH
  client->socket().operationStarted();
  // Set up as co_spawn sets up its own entry point, without a parent
  // that could cancel it.
  asio::cancellation_state parentCancellation{asio::cancellation_slot(),
                                              asio::enable_total_cancellation()};
  asio::cancellation_state cancellation(parentCancellation.slot());
  asio::detail::awaitable_handler<asio::any_io_executor, void>(
      detail::eagerEntry(client, future, std::move(body)), client->loop().get_executor(),
      parentCancellation.slot(), cancellation)
      .launch();
  return future;
#else
  return startOperation(client, std::move(body), std::move(future));
#endif
}

}  // namespace vusk
