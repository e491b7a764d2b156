// SPDX-License-Identifier: MIT
#include "config/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/regular_file.hpp"
#include "common/system_calls.hpp"
#include "common/unique_fd.hpp"
#include "config/apply_config.hpp"
#include "config/config_decode.hpp"
#include "config/paths.hpp"

namespace quorvex {
namespace {

// Like `mkdir -p`: existing directories (or links to them) are fine, anything else in the way
// is "not a directory".
Status makeDirectories(const std::string& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {};
    return std::unexpected(Error::fromErrno("mkdir " + directory, ENOTDIR));
  }
  const std::string parent = parentDirectory(directory);
  if (parent != directory) {
    if (auto made = makeDirectories(parent); !made) return made;
  }
  if (::mkdir(directory.c_str(), 0755) != 0) {
    const int cause = errno;
    // Another process may have made it in the meantime.
    if (::lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
    return std::unexpected(Error::fromErrno("mkdir " + directory, cause));
  }
  return {};
}

Error alreadyExists(const std::string& path) { return Error(path + " already exists"); }

// Far above any real configuration, small enough that a hostile one costs nothing to refuse.
constexpr std::size_t kMaximumConfigBytes = 1024 * 1024;

}  // namespace

Status loadConfig(const std::string& path) {
  if (path.empty()) return {};
  auto bytes = readRegularFile(path, kMaximumConfigBytes);
  if (!bytes) {
    if (bytes.error().errnum() == ENOENT) return {};
    return std::unexpected(std::move(bytes).error());
  }
  auto config = decodeConfigText(*bytes);
  if (!config) return std::unexpected(std::move(config).error());
  applyConfig(*config);
  return {};
}

Status initConfig(const std::string& path) {
  if (path.empty()) return fail("config path is empty");
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return std::unexpected(alreadyExists(path));
  if (errno != ENOENT) return std::unexpected(Error::fromErrno("stat " + path, errno));
  if (auto made = makeDirectories(parentDirectory(path)); !made) return made;

  // O_EXCL also refuses a symbolic link, dangling or not, so a file that appeared since the
  // check above is never overwritten and no link is followed.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) {
    if (errno == EEXIST) return std::unexpected(alreadyExists(path));
    return std::unexpected(Error::fromErrno("open " + path, errno));
  }
  Status written = writeAll(fd.get(), exampleConfigText(), path);
  if (written && ::close(fd.release()) != 0) {
    written = std::unexpected(Error::fromErrno("close " + path, errno));
  }
  // A half-written example would block the next --init-config and fail to load; the file is
  // ours (created exclusively above), so take it away again.
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace quorvex
