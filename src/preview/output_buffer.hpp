#pragma once

#include <string_view>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {


// Diverts everything written to a descriptor (standard error) into a memory file while the
// full-screen view owns the terminal, and writes it out once the view has ended: a message from
// another task then neither tears the screen nor gets lost. A memory file never blocks a writer,
// however much it is sent.
class divertedOutput {
 public:
  static Result<divertedOutput> start(int fd);

  divertedOutput(divertedOutput&&) noexcept = default;
  divertedOutput& operator=(divertedOutput&&) = delete;
  divertedOutput(const divertedOutput&) = delete;
  divertedOutput& operator=(const divertedOutput&) = delete;
  ~divertedOutput() { restore(); }

  // Puts the original descriptor back and writes the diverted bytes to it; later calls do nothing.
  void restore() noexcept;

 private:
  divertedOutput(int fd, UniqueFd original, UniqueFd buffer) noexcept
      : fd_(fd), original_(std::move(original)), buffer_(std::move(buffer)) {}

  int fd_;
  UniqueFd original_;
  UniqueFd buffer_;
};

}  // namespace quorvex
