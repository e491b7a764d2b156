#include "preview/output_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace quorvex {

void writeAllTo(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

Result<divertedOutput> divertedOutput::start(int fd) {
  // A closed descriptor stays closed: the memory file could otherwise take its number and be
  // "restored" onto itself.
  if (::fcntl(fd, F_GETFD) < 0) return std::unexpected(Error::fromErrno("check output", errno));
  UniqueFd buffer(::memfd_create("quorvex-diverted-output", MFD_CLOEXEC));
  if (!buffer) return std::unexpected(Error::fromErrno("create output buffer", errno));
  UniqueFd original(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!original) return std::unexpected(Error::fromErrno("duplicate output", errno));
  while (::dup2(buffer.get(), fd) < 0) {
    if (errno != EINTR) return std::unexpected(Error::fromErrno("divert output", errno));
  }
  return divertedOutput(fd, std::move(original), std::move(buffer));
}

void divertedOutput::restore() noexcept {
  if (!original_) return;
  while (::dup2(original_.get(), fd_) < 0 && errno == EINTR) {
  }
  original_.reset();

  char chunk[4096];
  off_t offset = 0;
  while (true) {
    const ssize_t got = ::pread(buffer_.get(), chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    writeAllTo(fd_, std::string_view(chunk, static_cast<std::size_t>(got)));
    offset += got;
  }
  buffer_.reset();
}

}  // namespace quorvex
