#pragma once

#include "common/error.hpp"
#include "common/unique_fd.hpp"
#include "ipc/conn.hpp"
#include "ipc/context.hpp"
#include "ipc/tree.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quorvex {

// The hand-over between the event stream thread (the only writer) and the main loop (the only
// reader): 16 places, first in first out. Its descriptor is readable exactly while an event
// waits, so the main loop can wait for events in the same poll() as its timer and signals.
class EventQueue {
 public:
  static constexpr std::size_t kCapacity = 16;

  EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Puts the event in if there is room right now; false when it was dropped.
  bool tryPush(Event event);
  // Waits for room or for the stop request; false when the stop came first.
  bool pushWaiting(Event event, std::stop_token stop);

  // The oldest event, or nothing when empty. Never blocks.
  std::optional<Event> tryPop();
  std::size_t size() const;

  // Readable (POLLIN) while the queue holds at least one event.
  int readyFd() const noexcept { return ready_.get(); }

 private:
  void signalReady();
  void clearReady();

  mutable std::mutex mu_;
  std::condition_variable_any roomFreed_;
  std::array<Event, kCapacity> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  UniqueFd ready_;  // eventfd
};

// The exact subscription payload: window, workspace and shutdown events.
inline constexpr std::string_view kSubscriptionPayload = R"(["window","workspace","shutdown"])";
inline constexpr std::chrono::seconds kSubscribeTimeout{5};
inline constexpr std::chrono::seconds kReconnectDelay{1};

// Connects and subscribes within `timeout`: "connect to Sway events: %w",
// "subscribe to Sway events: %w", "sway subscription timeout must be positive".
Result<std::unique_ptr<Conn>> OpenSubscriptionContext(const Context& ctx, const std::string& socket,
                                                      std::string_view payload,
                                                      std::chrono::nanoseconds timeout);

// The body of the event stream thread: keeps a subscribed connection, decodes every event into
// `queue` (ordinary events dropped while it is full, shutdown events waiting for room), reconnects
// once a second after any failure, and puts a synthetic shutdown ("endpoint-gone") when the
// socket path has disappeared. Returns after Sway's shutdown event, after the synthetic one, or
// promptly once `stop` is requested, even while blocked in a read.
void StreamEvents(const std::string& socket, EventQueue& queue, std::stop_token stop);

// True only when the path itself (not following a symbolic link) does not exist.
bool endpointGone(const std::string& socket);

}  // namespace quorvex
