// SPDX-License-Identifier: MIT
#pragma once

// A bare listening UNIX socket for tests that must see or send exact bytes.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/unique_fd.hpp"

namespace quorvex {

// Listens on a socket in a fresh temporary directory, so a client can connect to path() as soon as
// the constructor returns, even before accept() is called. accept() blocks until a client is there
// and hands its descriptor to the caller, who passes it to readAll() and writeAll(). A failed bind
// or listen aborts the test program.
class RawPeer {
 public:
  RawPeer() {
    // A writable array, because mkdtemp() replaces the X's in place.
    char pattern[] = "/tmp/raw-peer-XXXXXX";
    directory_ = ::mkdtemp(pattern);
    path_ = directory_ + "/sock";
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies no terminator; the zeroed address already provides it.
    std::memcpy(address.sun_path, path_.c_str(), path_.size());
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_.get(), 8) != 0) {
      std::abort();
    }
  }
  ~RawPeer() { std::filesystem::remove_all(directory_); }

  const std::string& path() const { return path_; }
  UniqueFd accept() { return UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)); }

  // Everything the other side sends until it closes.
  static std::string readAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof(buffer));
      // A read error ends the loop like a close does, returning what came so far.
      if (got <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  static bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      // send() may take only part, so the rest is sent in further rounds. MSG_NOSIGNAL makes a
      // closed peer a false result instead of a SIGPIPE.
      const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

 private:
  std::string directory_;
  std::string path_;
  UniqueFd listener_;
};

}  // namespace quorvex
