// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// Diverts everything written to a descriptor (standard error) into a memory file while the
// full-screen view owns the terminal, and writes it out once the view has ended: a message from
// another task then neither tears the screen nor gets lost. A memory file never blocks a writer,
// however much it is sent.
class DivertedOutput {
 public:
  static Result<DivertedOutput> start(int fd);

  DivertedOutput(DivertedOutput&&) noexcept = default;
  DivertedOutput& operator=(DivertedOutput&&) = delete;
  DivertedOutput(const DivertedOutput&) = delete;
  DivertedOutput& operator=(const DivertedOutput&) = delete;
  ~DivertedOutput() { restore(); }

  // Puts the original descriptor back and writes the diverted bytes to it; later calls do nothing.
  void restore() noexcept;

 private:
  DivertedOutput(int fd, UniqueFd original, UniqueFd buffer) noexcept
      : fd_(fd), original_(std::move(original)), buffer_(std::move(buffer)) {}

  int fd_;
  UniqueFd original_;
  UniqueFd buffer_;
};

}  // namespace quorvex
