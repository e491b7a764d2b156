// SPDX-License-Identifier: MIT
#include "ipc/event_stream.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "ipc/client.hpp"

namespace quorvex {

bool endpointGone(const std::string& socket) {
  struct stat info {};
  return ::lstat(socket.c_str(), &info) != 0 && errno == ENOENT;
}

bool connectionRefused(const Error& error) { return error.errnum() == ECONNREFUSED; }

bool compositorGone(const std::string& socket, const Context& ctx) {
  if (endpointGone(socket)) return true;
  auto probe = Conn::Dial(ctx.withTimeout(kSubscribeTimeout), socket);
  if (probe) {
    (void)(*probe)->Close();
    return false;
  }
  return connectionRefused(probe.error()) || endpointGone(socket);
}

Result<std::unique_ptr<Conn>> OpenSubscription(const Context& ctx, const std::string& socket, std::string_view payload,
                                               std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return fail("sway subscription timeout must be positive");
  const Context bounded = ctx.withTimeout(timeout);
  auto conn = Conn::Dial(bounded, socket);
  if (!conn) return std::unexpected(Error::wrap("connect to Sway events", std::move(conn).error()));
  auto reply = (*conn)->Request(bounded, message_type::subscribe, payload);
  Status accepted =
      reply ? CheckSubscribeResponse(reply->type, reply->payload) : Status(std::unexpected(std::move(reply).error()));
  if (!accepted) {
    (void)(*conn)->Close();
    return std::unexpected(Error::wrap("subscribe to Sway events", std::move(accepted).error()));
  }
  return conn;
}

EventStream::EventStream(std::string socket) : socket_(std::move(socket)) {}

int EventStream::fd() const noexcept { return conn_ ? conn_->fd() : -1; }

std::optional<EventStream::Clock::time_point> EventStream::dueAt() const noexcept {
  if (ended_) return std::nullopt;
  // Events read in one gulp beyond the last burst wait in the connection, not in the socket.
  if (conn_) return conn_->buffered() ? std::optional(Clock::time_point::min()) : std::nullopt;
  return nextAttempt_;
}

void EventStream::retryLater() {
  if (conn_) (void)conn_->Close();
  conn_.reset();
  nextAttempt_ = Clock::now() + kReconnectDelay;
}

void EventStream::end(std::vector<Event>& taken, Event last) {
  close();
  taken.push_back(std::move(last));
}

void EventStream::close() {
  if (conn_) (void)conn_->Close();
  conn_.reset();
  ended_ = true;
}

std::vector<Event> EventStream::take(const Context& ctx) {
  std::vector<Event> taken;
  if (ended_) return taken;
  if (!conn_) {
    if (Clock::now() < nextAttempt_) return taken;
    auto opened = OpenSubscription(ctx, socket_, kSubscriptionPayload, kSubscribeTimeout);
    if (!opened) {
      // A stop that cut the attempt short ends the owner's loop; it is no reason to give up.
      if (ctx.ended()) return taken;
      if (connectionRefused(opened.error()) || endpointGone(socket_)) {
        end(taken, endpointGoneEvent());
      } else {
        retryLater();
      }
      return taken;
    }
    conn_ = std::move(*opened);
  }
  while (taken.size() < kBurst) {
    auto message = conn_->ReadReady();
    if (!message) {
      if (ctx.ended()) {
        retryLater();
        return taken;
      }
      // Asked at once: a crashed Sway is noticed here, not a reconnect delay later.
      if (compositorGone(socket_, ctx)) {
        end(taken, endpointGoneEvent());
      } else {
        retryLater();
      }
      return taken;
    }
    if (!*message) break;
    auto event = DecodeEvent((*message)->type, (*message)->payload);
    if (!event) {
      // A connection that sends what we cannot read is treated as broken and replaced.
      retryLater();
      return taken;
    }
    if (event->Type == "shutdown") {
      end(taken, std::move(*event));
      return taken;
    }
    taken.push_back(std::move(*event));
  }
  return taken;
}

}  // namespace quorvex
