// SPDX-License-Identifier: MIT
#include "ipc/context.hpp"

#include <algorithm>

namespace quorvex {

Context Context::withTimeout(std::chrono::nanoseconds timeout) const {
  Context derived = *this;
  const Clock::time_point now = Clock::now();
  // A timeout too long to represent is no limit at all (and must not overflow into the past).
  if (timeout >= Clock::time_point::max() - now) return derived;
  const Clock::time_point limit = now + timeout;
  derived.deadline = deadline ? std::min(*deadline, limit) : limit;
  return derived;
}

bool Context::ended() const noexcept {
  if (stop.stop_requested()) return true;
  return deadline && Clock::now() >= *deadline;
}

Error Context::err() const {
  if (stop.stop_requested()) return Error("context canceled", ErrorKind::canceled);
  return Error("context deadline exceeded", ErrorKind::deadlineExceeded);
}

}  // namespace quorvex
