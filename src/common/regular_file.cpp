// SPDX-License-Identifier: MIT
#include "common/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/system_calls.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// Reads a regular file of limited size: it opens the path, checks type and size, then reads into a
// buffer one byte larger than the limit. The checks use the open descriptor, not the path, so they
// concern the very file that is read.
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check could run.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::unexpected(Error::fromErrno("open " + path, errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(Error::fromErrno("stat " + path, errno));
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
  if (!S_ISREG(status.st_mode)) return fail("not a regular file");
  if (status.st_size > 0 && static_cast<std::size_t>(status.st_size) > maxBytes) return fail(tooLarge);

  // The size is a hint only (files under /proc report 0, a file may grow): read one byte past
  // the limit to tell.
  std::string content(maxBytes + 1, '\0');
  std::size_t filled = 0;
  // With maxBytes 10 the buffer has 11 bytes: a 10-byte file stops at 10, a longer one fills it.
  while (filled < content.size()) {
    const ssize_t count =
        retryOnInterrupt([&] { return ::read(fd.get(), content.data() + filled, content.size() - filled); });
    if (count < 0) return std::unexpected(Error::fromErrno("read " + path, errno));
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled > maxBytes) return fail(tooLarge);
  content.resize(filled);
  return content;
}

}  // namespace quorvex
