// A single-threaded future: unfinished, or finished once with a value or
// with an error object. Copies share one state, so the operation that
// finishes it and the caller that waits on it hold the same future.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/errors.h"

namespace vusk {

template <typename T>
class Future {
  struct Nothing {};
  using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;

  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
  };

 public:
  Future() : state_(std::make_shared<State>()) {}

  // Returns an unfinished future on the state of `spare` once no other
  // copy of that state is left, so that nothing is allocated; otherwise
  // `spare` first takes a state of its own. Either way `spare` then shares
  // the state of the returned future.
  static Future reusing(Future& spare) {
    if (spare.state_.use_count() == 1) {
      spare.state_->value.reset();
      spare.state_->error = nullptr;
    } else {
      spare = Future();
    }
    return spare;
  }

  bool finished() const noexcept { return state_->value.has_value() || state_->error != nullptr; }
  bool failed() const noexcept { return state_->error != nullptr; }

  // REQUIRES: !finished().
  template <typename... Args>
  void complete(Args&&... args) {
    check(!finished(), "future finished twice");
    state_->value.emplace(std::forward<Args>(args)...);
  }

  // REQUIRES: !finished() and error != nullptr.
  void fail(std::exception_ptr error) {
    check(!finished(), "future finished twice");
    check(error != nullptr, "future failed without an error");
    state_->error = std::move(error);
  }

  // Rethrows the very error object the future failed with, or hands out
  // the value (moved out: a future is read once).
  // REQUIRES: finished().
  T take() {
    check(finished(), "future read before it finished");
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  std::shared_ptr<State> state_;
};

// Returns a future that has already failed with the given error object.
// REQUIRES: error != nullptr.
template <typename T>
Future<T> failedFuture(std::exception_ptr error) {
  Future<T> f;
  f.fail(std::move(error));
  return f;
}

// Returns a future that has already failed with a copy of `error`.
template <typename T, typename E>
Future<T> failedFuture(E error) {
  return failedFuture<T>(std::make_exception_ptr(std::move(error)));
}

}  // namespace vusk
