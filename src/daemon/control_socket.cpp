// SPDX-License-Identifier: MIT
#include "daemon/control_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "common/system_calls.hpp"
#include "config/paths.hpp"
#include "daemon/control_protocol.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Carries one short request and its answer over a Unix stream socket, for both the daemon's end
// and the client's. On the daemon's end listen() binds the socket, and each serve() accepts into
// pending_, reads what has arrived, and erases the connections that are answered, refused or out
// of time; close() ends it all. The client's end is the single call requestControl(), which
// connects, sends, and reads until the daemon closes. Both ends check the peer's user id before a
// request passes, and both build their address through the same length check.
constexpr const char* kControlSocketName = "quorvex.sock";
// A reply holds one status or the problems of one configuration: this is far above either.
constexpr std::size_t kMaximumReplyBytes = 1024 * 1024;

// An unset variable and one set to nothing both come back empty, so callers fall through to their
// next default in either case.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

Result<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison keeps one byte for the terminating null, which the zeroed struct supplies. With
  // the 108 bytes Linux gives sun_path, a path of 107 bytes fits and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) {
    return fail(fmt::format("control socket path {} is too long for a socket", textForMessage(path)));
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

Result<uid_t> peerUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::unexpected(Error::fromErrno("read peer credentials", errno));
  }
  return credentials.uid;
}

// Without waiting: a peer that does not read its answer loses it, it cannot hold the loop.
void answer(int fd, const std::string& reply) {
  (void)retryOnInterrupt([&] { return ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
}

}  // namespace

Result<std::string> controlSocketPath(bool create) {
  std::string directory = environmentValue("XDG_RUNTIME_DIR");
  if (directory.empty()) {
    std::string base = environmentValue("TMPDIR");
    if (base.empty()) base = "/tmp";
    directory = joinPath({base, fmt::format("quorvex-{}", ::getuid())});
    // An existing directory is accepted here because the owner and mode checks below apply to it
    // just as they do to a new one.
    if (create && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(
          Error::wrap("create private runtime directory", Error::fromErrno("mkdir " + directory, errno)));
    }
  }
  // The checks run on this open handle, so owner and mode belong to the directory that was opened,
  // not to whatever the name points at a moment later. Without `create`, a missing fallback
  // directory ends here as an error.
  UniqueFd handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!handle) {
    return std::unexpected(Error::wrap("inspect runtime directory", Error::fromErrno("open " + directory, errno)));
  }
  struct stat status {};
  if (::fstat(handle.get(), &status) != 0) {
    return std::unexpected(Error::wrap("inspect runtime directory", Error::fromErrno("fstat " + directory, errno)));
  }
  // The mask picks the group and other bits: 0700 leaves 0 and passes, 0750 leaves 0050 and is
  // refused. XDG_RUNTIME_DIR is held to the same rule.
  if (status.st_uid != ::getuid() || (status.st_mode & 0077) != 0) {
    return fail(
        fmt::format("runtime directory {} is not private and owned by the current user", textForMessage(directory)));
  }
  std::string path = joinPath({directory, kControlSocketName});
  if (auto address = socketAddress(path); !address) return std::unexpected(address.error());
  return path;
}

ControlServer::ControlServer(std::string path, UniqueFd listener)
    : path_(std::move(path)), listener_(std::move(listener)) {}

Result<std::unique_ptr<ControlServer>> ControlServer::listen(std::string path) {
  auto address = socketAddress(path);
  if (!address) return std::unexpected(address.error());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return std::unexpected(Error::fromErrno("create control socket", errno));
  struct stat existing {};
  // lstat looks at the name itself, so a symbolic link counts as something in the way, even one
  // that leads to a socket.
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      return fail(fmt::format("{} is in the way of the control socket", textForMessage(path)));
    }
    // The instance lock is ours, so the daemon that bound it is gone.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(Error::fromErrno("remove stale control socket " + path, errno));
    }
  }
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(Error::fromErrno("bind control socket " + path, errno));
  }
  // The directory is private already; the file says so too. Peers are checked one by one anyway.
  (void)::chmod(path.c_str(), 0600);
  if (::listen(listener.get(), 16) != 0) {
    // Saved first, since the unlink may overwrite errno.
    const int cause = errno;
    ::unlink(path.c_str());
    return std::unexpected(Error::fromErrno("listen on control socket", cause));
  }
  return std::unique_ptr<ControlServer>(new ControlServer(std::move(path), std::move(listener)));
}

ControlServer::~ControlServer() { close(); }

// May be called more than once: without a listener it returns before the unlink. The destructor
// calls it again after an early close, and must not remove the socket file a successor has bound
// at the same path by then. Pending connections are dropped without an answer.
void ControlServer::close() {
  pending_.clear();
  if (!listener_) return;
  listener_.reset();
  ::unlink(path_.c_str());
}

void ControlServer::appendPollFds(std::vector<pollfd>& fds) const {
  // A full table leaves the listener alone, so that waiting peers do not wake the loop for ever.
  if (listener_ && pending_.size() < kMaximumPending) fds.push_back({listener_.get(), POLLIN, 0});
  for (const Pending& pending : pending_) fds.push_back({pending.connection.get(), POLLIN, 0});
}

std::optional<ControlServer::Clock::time_point> ControlServer::dueAt() const {
  std::optional<Clock::time_point> earliest;
  for (const Pending& pending : pending_) {
    if (!earliest || pending.deadline < *earliest) earliest = pending.deadline;
  }
  return earliest;
}

void ControlServer::acceptWaiting() {
  while (listener_ && pending_.size() < kMaximumPending) {
    UniqueFd connection(
        retryOnInterrupt([&] { return ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }));
    // The listener does not block, so an empty queue ends the loop here, as does any other failure
    // to accept.
    if (!connection) return;
    const auto user = peerUser(connection.get());
    // Credentials that cannot be read count as a foreign user. A refused peer never takes one of
    // the pending places.
    if (!user || *user != ::getuid()) {
      answer(connection.get(), controlReplyText({false, "refused: the daemon answers only its own user\n"}));
      continue;
    }
    pending_.push_back({std::move(connection), {}, Clock::now() + kControlRequestDeadline});
  }
}

bool ControlServer::readAndAnswer(Pending& pending, const Handler& handle) {
  char buffer[kMaximumControlRequestBytes + 1];
  for (;;) {
    const ssize_t got = retryOnInterrupt([&] { return ::recv(pending.connection.get(), buffer, sizeof buffer, 0); });
    // Nothing more to read for now keeps the connection for a later pass; any other error finishes
    // it without an answer.
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    if (got == 0) break;  // the peer has said all
    pending.received.append(buffer, static_cast<std::size_t>(got));
    // Tested before the search for a line feed, so 1025 bytes are refused even when the first line
    // among them is short.
    if (pending.received.size() > kMaximumControlRequestBytes) {
      answer(pending.connection.get(),
             controlReplyText({false, fmt::format("request longer than {} bytes\n", kMaximumControlRequestBytes)}));
      return true;
    }
    if (pending.received.find('\n') != std::string::npos) break;
  }
  if (pending.received.empty()) return true;
  // Only the first line reaches the handler, line feed included: "pause\nxyz" gives end = 5 and
  // passes 6 characters. A peer that closed its sending side without a line feed has everything it
  // sent taken as the request.
  const std::size_t end = pending.received.find('\n');
  answer(pending.connection.get(),
         handle(std::string_view(pending.received).substr(0, end == std::string::npos ? end : end + 1)));
  return true;
}

void ControlServer::serve(const Handler& handle) {
  acceptWaiting();
  const auto now = Clock::now();
  // Reading comes before the deadline test, so a request that is complete by now is answered even
  // if its time has just run out. The handler runs inside this walk over pending_ and must not
  // call close() or serve(), which would change the vector under it.
  std::erase_if(pending_, [&](Pending& pending) {
    if (readAndAnswer(pending, handle)) return true;
    if (now < pending.deadline) return false;
    answer(pending.connection.get(), controlReplyText({false, "request not finished in time\n"}));
    return true;
  });
}

// The request should end in a line feed: the sending side is not shut down afterwards, so without
// one the daemon keeps waiting for the rest until its own deadline.
Result<std::string> requestControl(const std::string& path, std::string_view request,
                                   std::chrono::milliseconds timeout) {
  auto address = socketAddress(path);
  if (!address) return std::unexpected(address.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(Error::fromErrno("create socket", errno));
  // A daemon whose listen queue is full makes connect() wait, but not for longer than this.
  const timeval limit{static_cast<time_t>(timeout.count() / 1000),
                      static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  (void)::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (retryOnInterrupt(
          [&] { return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address); }) != 0) {
    const int cause = errno;
    // Either no socket file exists, or one was left behind with nobody listening; both mean that
    // no daemon runs.
    if (cause == ENOENT || cause == ECONNREFUSED) {
      return fail(fmt::format("no quorvex daemon is running (nothing answers at {})", textForMessage(path)),
                  ErrorKind::notFound);
    }
    return std::unexpected(Error::fromErrno("connect to " + path, cause));
  }
  // The directory is private, but a socket served by anyone else is not the daemon's.
  if (const auto user = peerUser(fd.get()); !user || *user != ::getuid()) {
    return fail(fmt::format("{} is not served by this user's quorvex", textForMessage(path)));
  }
  // Starts after the connect, which has its own limit of the same length, so the whole call can
  // take about twice `timeout`. Sending and reading share this one deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto waitFor = [&](short events) -> Status {
    // Rounded up so that a remaining 0.4 ms waits 1 ms instead of 0. Time already past is clamped
    // to 0 below, because poll takes a negative timeout as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd one{fd.get(), events, 0};
    const int ready =
        retryOnInterrupt([&] { return ::poll(&one, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))); });
    if (ready < 0) return std::unexpected(Error::fromErrno("wait for the daemon", errno));
    if (ready == 0) return fail("the daemon did not answer in time", ErrorKind::deadlineExceeded);
    return {};
  };
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t wrote = retryOnInterrupt(
        [&] { return ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT); });
    // A full socket buffer is waited out; a partial send moves `sent` on and the loop offers the
    // rest.
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto ready = waitFor(POLLOUT); !ready) return std::unexpected(ready.error());
      continue;
    }
    if (wrote < 0) return std::unexpected(Error::fromErrno("send the request", errno));
    sent += static_cast<std::size_t>(wrote);
  }
  std::string reply;
  char buffer[4096];
  for (;;) {
    if (auto ready = waitFor(POLLIN); !ready) return std::unexpected(ready.error());
    const ssize_t got = retryOnInterrupt([&] { return ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT); });
    // A wake-up with nothing to read goes back to waiting, still under the same deadline.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got < 0) return std::unexpected(Error::fromErrno("read the answer", errno));
    // The daemon closing the connection is what marks the end of the answer. One closed without
    // any bytes gives an empty string, not an error.
    if (got == 0) return reply;
    reply.append(buffer, static_cast<std::size_t>(got));
    if (reply.size() > kMaximumReplyBytes) return fail("the daemon's answer is too long");
  }
}

}  // namespace quorvex
