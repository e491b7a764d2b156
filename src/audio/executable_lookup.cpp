// SPDX-License-Identifier: MIT
#include "audio/executable_lookup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

namespace quorvex {

namespace {

// 0 when `path` is an executable regular file, else the errno that says why not.
int executableProblem(const std::string& path) {
  // stat follows symbolic links, so a link is judged by the file it leads to, and a dangling one
  // gives ENOENT.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  // The type is tested before the permission because a directory with search permission would pass
  // the X_OK check below.
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EACCES;
  // eaccess asks for the effective user and group, where access would ask for the real ones.
  if (::eaccess(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

// For messages: a newline becomes \x0a, while bytes from 0x80 up pass unchanged, which keeps UTF-8
// text readable.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

Result<std::string> lookUpExecutable(std::string_view name) {
  const std::string file(name);
  if (file.find('/') != std::string::npos) {
    if (const int problem = executableProblem(file); problem != 0) {
      return std::unexpected(
          Error::wrap(fmt::format("exec: {}", quoted(file)), Error::fromErrno(fmt::format("stat {}", file), problem)));
    }
    return file;
  }
  const char* path = std::getenv("PATH");
  std::string_view directories = path == nullptr ? "" : path;
  // An empty name skips the search and ends as not found.
  while (!file.empty()) {
    const std::size_t colon = directories.find(':');
    const std::string_view directory = directories.substr(0, colon);
    if (!directory.empty() && directory.front() == '/') {
      std::string candidate(directory);
      if (candidate.back() != '/') candidate += '/';
      candidate += file;
      // The reason for a rejection is dropped here: an unusable file in one directory does not
      // hide a usable one further along.
      if (executableProblem(candidate) == 0) return candidate;
    }
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return fail(fmt::format("exec: {}: executable file not found in $PATH", quoted(file)), ErrorKind::notFound);
}

}  // namespace quorvex
