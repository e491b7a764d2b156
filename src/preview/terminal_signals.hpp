// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// Blocks the signals the full-screen view answers to (window resize, and interrupt, terminate
// and hang-up, which end the view like "q" so that the terminal is always restored) and reads
// them from a descriptor in the view's poll loop. Create it before any other thread starts, so
// that every thread inherits the mask; the old mask comes back on destruction.
class TerminalSignals {
 public:
  static Result<TerminalSignals> block();

  TerminalSignals(TerminalSignals&& other) noexcept;
  TerminalSignals& operator=(TerminalSignals&&) = delete;
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  ~TerminalSignals();

  int fd() const noexcept { return fd_.get(); }

 private:
  TerminalSignals(UniqueFd fd, sigset_t previousMask) noexcept;

  UniqueFd fd_;
  sigset_t previousMask_;
  bool active_ = true;
};

}  // namespace quorvex
