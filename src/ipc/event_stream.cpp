// SPDX-License-Identifier: MIT
#include "ipc/event_stream.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "ipc/client.hpp"
#include "ipc/json_decode.hpp"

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

Result<Subscription> OpenSubscription(const Context& ctx, const std::string& socket, std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return fail("sway subscription timeout must be positive");
  const Context bounded = ctx.withTimeout(timeout);
  auto conn = Conn::Dial(bounded, socket);
  if (!conn) return std::unexpected(Error::wrap("connect to Sway events", std::move(conn).error()));
  const auto refused = [&](Error error) -> Result<Subscription> {
    (void)(*conn)->Close();
    return std::unexpected(Error::wrap("subscribe to Sway events", std::move(error)));
  };
  Subscription subscription;
  // Asked before subscribing, while no event can come between the question and its answer. A
  // reply that does not decode leaves the version unknown, which counts as the newest.
  auto asked = (*conn)->Request(bounded, message_type::getVersion, {});
  if (!asked) return refused(std::move(asked).error());
  if (asked->type == message_type::getVersion) {
    if (auto version = DecodeSwayVersion(asked->payload)) subscription.version = std::move(*version);
  }
  auto reply = (*conn)->Request(bounded, message_type::subscribe, kSubscriptionPayload);
  Status accepted =
      reply ? CheckSubscribeResponse(reply->type, reply->payload) : Status(std::unexpected(std::move(reply).error()));
  if (!accepted) return refused(std::move(accepted).error());
  if (sendsOutputEvents(subscription.version)) {
    // A refusal costs only these events; a connection that fails here is a failure.
    auto output = (*conn)->Request(bounded, message_type::subscribe, kOutputSubscriptionPayload);
    if (!output) return refused(std::move(output).error());
  }
  subscription.conn = std::move(*conn);
  return subscription;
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
    auto opened = OpenSubscription(ctx, socket_, kSubscribeTimeout);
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
    conn_ = std::move(opened->conn);
    version_ = std::move(opened->version);
    ++subscriptions_;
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
    json::clampLongStrings((*message)->payload, kMaximumStringBytesAsSent);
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
