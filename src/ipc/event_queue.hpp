// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>

#include "common/unique_fd.hpp"
#include "ipc/tree.hpp"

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

}  // namespace quorvex
