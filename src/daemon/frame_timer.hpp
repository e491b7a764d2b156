// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// The main loop's one-shot frame timer: a timerfd that poll() can wait on next to the other
// descriptors, re-armed after every expiry. Re-arming also clears the expiry, so the loop never
// spends a read on it.
class FrameTimer {
 public:
  using Clock = std::chrono::steady_clock;

  static Result<FrameTimer> create();

  int fd() const noexcept { return fd_.get(); }
  // Disarms, drops an expiry that has not been taken yet, and arms for `duration` from now.
  // Returns the new due time.
  Clock::time_point reset(std::chrono::nanoseconds duration);
  void stop();

 private:
  explicit FrameTimer(UniqueFd fd) noexcept : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace quorvex
