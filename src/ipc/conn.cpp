// SPDX-License-Identifier: MIT
#include "ipc/conn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/system_calls.hpp"

namespace quorvex {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Waits until `fd` is ready for `events` or the deadline passes. Returns false at the deadline.
// A socket shut down by a stop request reports ready (POLLHUP), so the following read or write
// returns at once.
Result<bool> waitReady(int fd, short events, const Context& ctx) {
  for (;;) {
    int timeoutMs = -1;
    if (ctx.deadline) {
      const auto remaining = *ctx.deadline - Context::Clock::now();
      if (remaining <= std::chrono::nanoseconds::zero()) return false;
      // Round up so that poll never returns before the deadline has really passed.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
      timeoutMs = static_cast<int>(std::min<std::int64_t>(ms, 60'000));
    }
    pollfd entry{fd, events, 0};
    const int ready = retryOnInterrupt([&] { return ::poll(&entry, 1, timeoutMs); });
    if (ready > 0) return true;
    if (ready < 0) return std::unexpected(Error::fromErrno("poll", errno));
  }
}

// What a stop request runs, on whichever thread requested the stop.
struct Interrupter {
  Conn* conn;
  std::atomic<bool>* interrupted;
  void operator()() const noexcept {
    interrupted->store(true, std::memory_order_relaxed);
    conn->interrupt();
  }
};

Error deadlineReached() { return Error("context deadline exceeded", ErrorKind::deadlineExceeded); }

}  // namespace

Result<std::unique_ptr<Conn>> Conn::Dial(const Context& ctx, const std::string& path) {
  const std::string operation = fmt::format("dial unix {}: connect", path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
    return std::unexpected(Error::fromErrno(operation, path.empty() ? ENOENT : EINVAL));
  }
  std::memcpy(address.sun_path, path.data(), path.size());

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return std::unexpected(Error::fromErrno("socket", errno));

  for (;;) {
    if (ctx.ended()) return std::unexpected(Error::wrap(operation, ctx.err()));
    if (retryOnInterrupt([&] {
          return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        }) == 0) {
      break;
    }
    const int error = errno;
    if (error == EAGAIN) {
      // The listener's backlog is full; a UNIX socket offers nothing to wait on for that, so
      // try again shortly, within the context.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (error == EINPROGRESS) {
      auto ready = waitReady(socket.get(), POLLOUT, ctx);
      if (!ready) return std::unexpected(ready.error());
      if (!*ready) return std::unexpected(Error::wrap(operation, deadlineReached(), ErrorKind::deadlineExceeded));
      int status = 0;
      socklen_t length = sizeof(status);
      if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &status, &length) != 0) status = errno;
      if (status != 0) return std::unexpected(Error::fromErrno(operation, status));
      break;
    }
    return std::unexpected(Error::fromErrno(operation, error));
  }
  // Connected: from now on the socket blocks by default. Sends and reads under a deadline ask
  // for non-blocking calls one by one; a read without a deadline (the event stream) sleeps in
  // recv itself, a single system call per event instead of recv, poll and recv again. Should
  // this fail, reads see EAGAIN and wait in poll as before.
  if (const int flags = ::fcntl(socket.get(), F_GETFL); flags >= 0) {
    (void)::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return std::unique_ptr<Conn>(new Conn(std::move(socket)));
}

Conn::Conn(UniqueFd socket) : socket_(std::move(socket)) {}

Conn::~Conn() { Close(); }

int Conn::current() const {
  std::lock_guard lock(mu_);
  return socket_.get();
}

bool Conn::closed() const { return current() < 0; }

void Conn::interrupt() {
  std::lock_guard lock(mu_);
  if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
}

Status Conn::Close() {
  UniqueFd socket;
  {
    std::lock_guard lock(mu_);
    socket = std::move(socket_);
  }
  if (!socket) return {};
  ::shutdown(socket.get(), SHUT_RDWR);
  if (::close(socket.release()) != 0 && errno != EINTR) return std::unexpected(Error::fromErrno("close", errno));
  return {};
}

Status Conn::writeMessage(const Context& ctx, MessageType type, std::string_view payload) {
  const int fd = current();
  if (fd < 0) return fail("sway ipc connection is closed");
  if (auto valid = validatePayloadSize(payload.size()); !valid) return valid;

  auto head = header(static_cast<std::uint32_t>(payload.size()), type);
  // Header and payload go out in one gathered write; the bytes on the wire are the same as two.
  iovec parts[2] = {{head.data(), head.size()}, {const_cast<char*>(payload.data()), payload.size()}};
  iovec* part = parts;
  int partsLeft = payload.empty() ? 1 : 2;
  while (partsLeft > 0) {
    msghdr message{};
    message.msg_iov = part;
    message.msg_iovlen = static_cast<std::size_t>(partsLeft);
    const ssize_t written = retryOnInterrupt([&] { return ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT); });
    if (written < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        auto ready = waitReady(fd, POLLOUT, ctx);
        if (!ready) return std::unexpected(ready.error());
        if (!*ready) return std::unexpected(deadlineReached());
        continue;
      }
      return std::unexpected(Error::fromErrno("write", error));
    }
    if (written == 0) return std::unexpected(Error::fromErrno("write", EIO));
    auto count = static_cast<std::size_t>(written);
    while (partsLeft > 0 && count >= part->iov_len) {
      count -= part->iov_len;
      ++part;
      --partsLeft;
    }
    if (partsLeft > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + count;
      part->iov_len -= count;
    }
  }
  return {};
}

Result<Message> Conn::readMessage(const Context& ctx, bool replyPending) {
  const int fd = current();
  if (fd < 0) return fail("sway ipc connection is closed");
  // Without a deadline recv may sleep until bytes arrive; a stop request shuts the socket down,
  // which ends that sleep with end of stream.
  const bool sleepInRecv = !ctx.deadline;
  // Right after a request the reply has not had time to arrive: wait before the first read
  // instead of paying for a read that can only say "not yet".
  bool waitFirst = !sleepInRecv && replyPending && decoder_.buffered() == 0;
  for (;;) {
    auto taken = decoder_.take();
    if (!taken) return std::unexpected(std::move(taken).error());
    if (*taken) return std::move(**taken);

    if (std::exchange(waitFirst, false)) {
      auto ready = waitReady(fd, POLLIN, ctx);
      if (!ready) return std::unexpected(ready.error());
      if (!*ready) return std::unexpected(deadlineReached());
    }
    char* tail = decoder_.writableTail(decoder_.readRoom(kReadChunk));
    const ssize_t received =
        retryOnInterrupt([&] { return ::recv(fd, tail, decoder_.writableSize(), sleepInRecv ? 0 : MSG_DONTWAIT); });
    if (received > 0) {
      decoder_.commit(static_cast<std::size_t>(received));
      continue;
    }
    if (received == 0) return fail(decoder_.buffered() == 0 ? "EOF" : "unexpected EOF");
    const int error = errno;
    if (error != EAGAIN && error != EWOULDBLOCK) return std::unexpected(Error::fromErrno("read", error));
    auto ready = waitReady(fd, POLLIN, ctx);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(deadlineReached());
  }
}

Result<std::optional<Message>> Conn::ReadReady() {
  const int fd = current();
  if (fd < 0) return fail("sway ipc connection is closed");
  for (;;) {
    auto taken = decoder_.take();
    if (!taken || *taken) return taken;
    char* tail = decoder_.writableTail(decoder_.readRoom(kReadChunk));
    const ssize_t received = retryOnInterrupt([&] { return ::recv(fd, tail, decoder_.writableSize(), MSG_DONTWAIT); });
    if (received > 0) {
      decoder_.commit(static_cast<std::size_t>(received));
      continue;
    }
    if (received == 0) return fail(decoder_.buffered() == 0 ? "EOF" : "unexpected EOF");
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) return std::optional<Message>();
    return std::unexpected(Error::fromErrno("read", error));
  }
}

Result<Message> Conn::exchange(const Context& ctx, bool write, MessageType type, std::string_view payload) {
  const auto plain = [&]() -> Result<Message> {
    if (write) {
      if (auto sent = writeMessage(ctx, type, payload); !sent) return std::unexpected(std::move(sent).error());
    }
    return readMessage(ctx, write);
  };
  if (!ctx.canEnd()) return plain();

  // The stop request shuts the socket down so that a blocked poll returns; the deadline is
  // enforced by the poll itself. Either way the owner (this thread) closes afterwards.
  std::atomic<bool> interrupted = false;
  Result<Message> result;
  {
    std::optional<std::stop_callback<Interrupter>> onStop;
    if (ctx.stop.stop_possible()) onStop.emplace(ctx.stop, Interrupter{this, &interrupted});
    result = plain();
  }
  const bool timedOut = !result && result.error().kind() == ErrorKind::deadlineExceeded;
  if ((interrupted.load(std::memory_order_relaxed) || timedOut) && ctx.ended()) {
    (void)Close();
    return std::unexpected(Error::wrap(write ? "sway ipc request canceled" : "sway ipc read canceled", ctx.err()));
  }
  return result;
}

Result<Message> Conn::Request(MessageType type, std::string_view payload) {
  return exchange(Context::background(), true, type, payload);
}

Result<Message> Conn::Read() { return exchange(Context::background(), false, 0, {}); }

Result<Message> Conn::Request(const Context& ctx, MessageType type, std::string_view payload) {
  return exchange(ctx, true, type, payload);
}

Result<Message> Conn::Read(const Context& ctx) { return exchange(ctx, false, 0, {}); }

}  // namespace quorvex
