// SPDX-License-Identifier: MIT
#include "support/recording_proxy.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorvex::testing {
namespace {

// Relays UNIX stream connections between a listening path and an upstream path and keeps a copy of
// the framed messages that pass. The acceptor thread opens one upstream connection per client and
// hands the pair to a pump thread, which forwards the raw bytes and feeds them to one
// FrameSplitter per direction; finished frames go to record. The message list is shared by these
// threads and the callers of messages(), so mu_ guards it. Only the acceptor adds to pumps_, which
// is why the destructor joins it before going through them.
sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // With MSG_NOSIGNAL a closed peer gives an error here rather than a SIGPIPE that would end the
    // process. A send may also take only part of the data, hence the loop.
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Splits a byte stream into frames: 6 magic bytes, length and type (native order), payload.
struct FrameSplitter {
  // Holds the start of an unfinished frame until the next read brings the rest.
  std::string buffer;
  template <class Sink>
  void feed(const char* data, std::size_t size, Sink&& sink) {
    buffer.append(data, size);
    // One read can complete several frames, or none: a 5-byte payload behind the 14-byte header is
    // passed on once 19 bytes are here.
    while (buffer.size() >= kHeaderSize) {
      std::uint32_t length = 0, type = 0;
      std::memcpy(&length, buffer.data() + 6, 4);
      std::memcpy(&type, buffer.data() + 10, 4);
      if (buffer.size() < kHeaderSize + length) return;
      sink(type, buffer.substr(kHeaderSize, length));
      buffer.erase(0, kHeaderSize + length);
    }
  }
};

}  // namespace

RecordingProxy::RecordingProxy(std::string listenPath, std::string upstreamPath, bool keepTreeReplies)
    : listenPath_(std::move(listenPath)), upstreamPath_(std::move(upstreamPath)), keepTreeReplies_(keepTreeReplies) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(listenPath_);
  // bind fails if a file already exists at the path, and the constructor then throws.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0) {
    throw std::runtime_error("proxy listen: " + std::string(std::strerror(errno)));
  }
  ::chmod(listenPath_.c_str(), 0777);
  // Started last, when the socket is listening and the members the thread uses are set up.
  acceptor_ = std::jthread([this](std::stop_token stop) { acceptLoop(stop); });
}

RecordingProxy::~RecordingProxy() {
  acceptor_.request_stop();
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  // All pumps are told to stop before the first join, so their waits of up to 100 ms overlap
  // instead of adding up.
  for (auto& pump : pumps_) pump.request_stop();
  pumps_.clear();  // joins
  ::close(listener_);
  ::unlink(listenPath_.c_str());
}

std::vector<ProxiedMessage> RecordingProxy::messages() const {
  std::lock_guard lock(mu_);
  return messages_;
}

void RecordingProxy::record(ProxiedMessage message) {
  // Taken before the payload may be emptied below, so the size survives.
  message.bytes = message.payload.size();
  if (!keepTreeReplies_ && !message.fromClient && message.type == message_type::getTree) {
    message.payload = std::string();
  }
  std::lock_guard lock(mu_);
  messages_.push_back(std::move(message));
}

bool RecordingProxy::upstreamRefuses() const {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(upstreamPath_);
  // Only a missing socket file or one with no listener counts as refusal; other connect errors
  // don't mark Sway as dead.
  const bool refused = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       (errno == ECONNREFUSED || errno == ENOENT);
  ::close(probe);
  return refused;
}

// Pumps and the acceptor may both get here, so the atomic exchange lets just one of them shut the
// listener down. The fresh probe tells a single closed connection from a dead Sway.
void RecordingProxy::followUpstreamDeath() {
  if (!upstreamRefuses()) return;
  // Shut down, the listening socket refuses every connection while its file stays: the same
  // as what a killed Sway leaves behind.
  if (!upstreamGone_.exchange(true)) ::shutdown(listener_, SHUT_RDWR);
}

void RecordingProxy::acceptLoop(std::stop_token stop) {
  std::uint64_t connections = 0;
  while (!stop.stop_requested() && !upstreamGone_) {
    pollfd ready{listener_, POLLIN, 0};
    // The timeout makes the loop look at its stop conditions at least every 100 ms.
    if (::poll(&ready, 1, 100) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ucred peer{};
    socklen_t length = sizeof peer;
    ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length);
    const int upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(upstreamPath_);
    if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(upstream);
      // Done before the client is closed, so a client that reconnects on the hangup already finds
      // the listener shut.
      followUpstreamDeath();
      ::close(client);
      continue;
    }
    // Clients whose upstream connect failed use up no number.
    const std::uint64_t number = ++connections;
    // Captured by value, since these locals end with the iteration while the pump runs on and
    // closes both descriptors itself.
    pumps_.emplace_back([this, client, upstream, number, pid = peer.pid](std::stop_token pumpStop) {
      pump(pumpStop, client, upstream, number, pid);
    });
  }
}

void RecordingProxy::pump(std::stop_token stop, int client, int upstream, std::uint64_t connection, pid_t peer) {
  FrameSplitter requests, replies;
  char buffer[65536];
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  bool open = true;
  while (open && !stop.stop_requested()) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int side = 0; side < 2 && open; ++side) {
      // Hangups and errors count as well as data; recv then reports them and the pump ends.
      if (fds[side].revents == 0) continue;
      const ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        // Sway's end broke: before the client hears of it, stop listening if Sway has died, so
        // that the client's next look finds what it would find on Sway's own socket.
        if (side == 1) followUpstreamDeath();
        open = false;
        break;
      }
      const bool fromClient = side == 0;
      (fromClient ? requests : replies)
          .feed(buffer, static_cast<std::size_t>(got), [&](MessageType type, std::string payload) {
            record({connection, peer, fromClient, type, std::move(payload), std::chrono::steady_clock::now()});
          });
      // Forwarded after recording, so once a client has a whole reply, messages() already holds
      // it. A failed write ends the connection in both directions.
      open = writeAll(fromClient ? upstream : client, buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(client);
  ::close(upstream);
}

}  // namespace quorvex::testing
