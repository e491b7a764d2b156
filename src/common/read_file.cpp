// SPDX-License-Identifier: MIT
#include "common/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/system_calls.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// Reads a file chunk by chunk until read returns 0, which marks the end. A failed open or read
// gives an errno-born error naming the path, and what was read before the failure is dropped.
Result<std::string> readWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(Error::fromErrno("open " + path, errno));
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t count = retryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (count < 0) return std::unexpected(Error::fromErrno("read " + path, errno));
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace quorvex
