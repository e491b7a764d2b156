// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

#include "common/error.hpp"

namespace quorvex {

// What bounds one blocking IPC operation: a stop request and an optional deadline on the
// steady clock. It is a plain value; deriving a shorter deadline never changes the original.
struct Context {
  using Clock = std::chrono::steady_clock;

  std::stop_token stop;
  std::optional<Clock::time_point> deadline;

  // A context that never ends.
  static Context background() { return {}; }

  // This context, ending at the latest `timeout` from now.
  Context withTimeout(std::chrono::nanoseconds timeout) const;

  // False only for a context that can never end (no stop source, no deadline).
  bool canEnd() const noexcept { return stop.stop_possible() || deadline.has_value(); }
  bool ended() const noexcept;
  // Why the context ended: "context canceled" (kind canceled) when the stop was requested,
  // otherwise "context deadline exceeded" (kind deadlineExceeded). Only meaningful once ended().
  Error err() const;
};

}  // namespace quorvex
