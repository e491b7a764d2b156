// SPDX-License-Identifier: MIT
#include "common/system_calls.hpp"

#include <unistd.h>

#include <string>

namespace quorvex {

// Writes to a descriptor in full, dropping from the view what each call accepted until nothing is
// left; the error printer builds on this for standard error and ignores the status.
Status writeAll(int fd, std::string_view data, std::string_view what) {
  while (!data.empty()) {
    const ssize_t written = retryOnInterrupt([&] { return ::write(fd, data.data(), data.size()); });
    if (written < 0) {
      const std::string operation = what.empty() ? "write" : "write " + std::string(what);
      return std::unexpected(Error::fromErrno(operation, errno));
    }
    // A zero return sets no errno, and trying again could loop forever.
    if (written == 0) return fail(what.empty() ? "write: no progress" : "write " + std::string(what) + ": no progress");
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void printErrorLine(std::string_view line) noexcept {
  try {
    if (line.ends_with('\n')) {
      (void)writeAll(STDERR_FILENO, line);
      return;
    }
    // Text and line feed are joined first so that they go out in the same write.
    std::string whole(line);
    whole += '\n';
    (void)writeAll(STDERR_FILENO, whole);
  } catch (...) {  // an allocation failure while reporting must not end the process
  }
}

}  // namespace quorvex
