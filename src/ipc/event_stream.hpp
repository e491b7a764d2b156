// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "ipc/conn.hpp"
#include "ipc/context.hpp"
#include "ipc/sway_version.hpp"
#include "ipc/tree.hpp"

namespace quorvex {

// The exact subscription payload: window, workspace and shutdown events.
inline constexpr std::string_view kSubscriptionPayload = R"(["window","workspace","shutdown"])";
// Asked for on its own, so that a Sway which does not know the event refuses only this request.
inline constexpr std::string_view kOutputSubscriptionPayload = R"(["output"])";
inline constexpr std::chrono::seconds kSubscribeTimeout{5};
inline constexpr std::chrono::seconds kReconnectDelay{1};

struct Subscription {
  std::unique_ptr<Conn> conn;
  SwayVersion version;
};

// Connects, asks Sway's version and subscribes (to output events as well from a Sway that sends
// them) within `timeout`: "connect to Sway events: {}", "subscribe to Sway events: {}",
// "sway subscription timeout must be positive".
Result<Subscription> OpenSubscription(const Context& ctx, const std::string& socket, std::chrono::nanoseconds timeout);

// The subscribed connection to Sway, driven by the loop that owns it: nothing here waits for
// Sway to send. The owner polls `fd()` for readability (and wakes at `dueAt()` while a reconnect
// is due) and then calls `take`, which reads only what has arrived. A connection that breaks or
// sends what cannot be decoded is replaced a second later; when the compositor is gone (its
// socket path has disappeared, or nobody listens behind it any more) the stream gives the
// synthetic shutdown ("endpoint-gone") and ends, as it does after Sway's own shutdown event.
class EventStream {
 public:
  using Clock = std::chrono::steady_clock;
  // Events taken in one call at most, so that a steady stream of them cannot starve a timer.
  static constexpr std::size_t kBurst = 16;

  explicit EventStream(std::string socket);

  // The subscribed socket to wait on; -1 while there is none (before connecting, between a
  // failure and the next attempt, after the end).
  int fd() const noexcept;
  // When `take` must be called although `fd()` may not be readable: a connection attempt is
  // due, or events beyond the last burst were read already. Nothing while there is nothing to do.
  std::optional<Clock::time_point> dueAt() const noexcept;
  bool ended() const noexcept { return ended_; }
  // The version of the Sway behind the current connection, asked on each new connection before
  // subscribing; output events are asked for only from a Sway that sends them.
  const SwayVersion& version() const noexcept { return version_; }
  // Connections subscribed so far: a rise means a new connection, perhaps to a restarted Sway.
  std::uint64_t subscriptions() const noexcept { return subscriptions_; }

  // Connects and subscribes when an attempt is due (bounded by 5 seconds and by `ctx`), then
  // takes the events that have already arrived, at most kBurst. A shutdown event, Sway's or the
  // synthetic one, is the last event the stream ever gives.
  std::vector<Event> take(const Context& ctx);

  // Closes the connection; the stream gives nothing more.
  void close();

 private:
  void retryLater();
  void end(std::vector<Event>& taken, Event last);

  std::string socket_;
  std::unique_ptr<Conn> conn_;
  Clock::time_point nextAttempt_ = Clock::time_point::min();
  bool ended_ = false;
  SwayVersion version_;
  std::uint64_t subscriptions_ = 0;
};

// True only when the path itself (not following a symbolic link) does not exist.
bool endpointGone(const std::string& socket);

// A connection attempt refused (ECONNREFUSED): the socket file exists but nothing listens.
bool connectionRefused(const Error& error);

// The compositor behind `socket` has gone: the path is missing, or a connection to it is refused.
// A crashed Sway (SIGKILL, SIGSEGV) leaves its socket file behind, so the path alone cannot
// tell. Dials once when the path exists; any other failure (a time-out, no permission) is not
// taken for a departure.
bool compositorGone(const std::string& socket, const Context& ctx);

}  // namespace quorvex
