// How the client's asynchronous operations are started: each one is a
// coroutine on the client's loop that holds a ClientRef, and its outcome
// finishes a Future.
#pragma once

#include <asio/co_spawn.hpp>
#include <exception>
#include <utility>

#include "quelmdb_client/quelmdb_client.h"

namespace vusk {

// Returns the future of `body`, which starts on the client's loop at its
// next pass. Whatever escapes the body, Defects included, fails the
// future, so that the waiter raises it: nothing is swallowed by the loop.
// REQUIRES: body holds its own ClientRef (coroutine parameters by value).
template <typename T>
Future<T> startOperation(const ClientRef& client, asio::awaitable<T> body) {
  Future<T> future;
  client->operationStarted();
  asio::co_spawn(client->loop(), std::move(body),
                 [client, future](std::exception_ptr error, auto... value) mutable {
                   client->operationEnded();
                   if (error) {
                     future.fail(std::move(error));
                   } else {
                     future.complete(std::move(value)...);
                   }
                 });
  return future;
}

}  // namespace vusk
