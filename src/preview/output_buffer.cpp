// SPDX-License-Identifier: MIT
#include "preview/output_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "common/system_calls.hpp"

namespace quorvex {

// Swaps a descriptor for an in-memory file with dup2 and later replays what gathered there. The
// duplicate of the original taken here also marks the diversion as active: restore returns at once
// when it is gone, so an explicit call followed by the destructor's replays the bytes only once.
Result<DivertedOutput> DivertedOutput::start(int fd) {
  // A closed descriptor stays closed: the memory file could otherwise take its number and be
  // "restored" onto itself.
  if (::fcntl(fd, F_GETFD) < 0) return std::unexpected(Error::fromErrno("check output", errno));
  UniqueFd buffer(::memfd_create("quorvex-diverted-output", MFD_CLOEXEC));
  if (!buffer) return std::unexpected(Error::fromErrno("create output buffer", errno));
  UniqueFd original(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!original) return std::unexpected(Error::fromErrno("duplicate output", errno));
  if (retryOnInterrupt([&] { return ::dup2(buffer.get(), fd); }) < 0) {
    return std::unexpected(Error::fromErrno("divert output", errno));
  }
  return DivertedOutput(fd, std::move(original), std::move(buffer));
}

void DivertedOutput::restore() noexcept {
  if (!original_) return;
  (void)retryOnInterrupt([&] { return ::dup2(original_.get(), fd_); });
  original_.reset();

  // Writes through the descriptor moved the memory file's own offset, so pread reads from a
  // separate one that starts at 0. End of file or a read error ends the copy.
  char chunk[4096];
  off_t offset = 0;
  while (true) {
    const ssize_t got = retryOnInterrupt([&] { return ::pread(buffer_.get(), chunk, sizeof chunk, offset); });
    if (got <= 0) break;
    (void)writeAll(fd_, std::string_view(chunk, static_cast<std::size_t>(got)));
    offset += got;
  }
  buffer_.reset();
}

}  // namespace quorvex
