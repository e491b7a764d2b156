// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <string_view>
#include <utility>

#include "common/error.hpp"

namespace quorvex {

// Calls `call` again for as long as it fails with EINTR and returns its last result, errno intact.
// A signal handled elsewhere must never look like a failed read, write, wait or lock.
template <class Call>
auto retryOnInterrupt(Call&& call) {
  for (;;) {
    auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

// Writes every byte of `data` to `fd`, across short writes and interruptions. `what` names the
// target in the error ("write <what>: <strerror>").
Status writeAll(int fd, std::string_view data, std::string_view what = {});

// Writes one message to standard error with a single write where it fits, so lines from several
// threads never interleave. A line feed is added when missing. Failures are dropped: there is no
// one left to tell.
void printErrorLine(std::string_view line) noexcept;

}  // namespace quorvex
