// SPDX-License-Identifier: MIT
#include "ipc/event_queue.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "common/system_calls.hpp"

namespace quorvex {

// Events sit in a ring of slots under one mutex, paired with an eventfd. The push that ends
// emptiness writes to it and the pop that restores emptiness drains it, both under the lock, so
// descriptor and count stay in step. Each successful pop also wakes producers waiting for room.
EventQueue::EventQueue() : ready_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Without its descriptor the main loop could never wake for an event; nothing sensible is left.
  if (!ready_) std::abort();
}

void EventQueue::signalReady() {
  const std::uint64_t one = 1;
  (void)retryOnInterrupt([&] { return ::write(ready_.get(), &one, sizeof(one)); });
}

void EventQueue::clearReady() {
  std::uint64_t count = 0;
  (void)retryOnInterrupt([&] { return ::read(ready_.get(), &count, sizeof(count)); });
}

bool EventQueue::tryPush(Event event) {
  std::lock_guard lock(mu_);
  if (count_ == kCapacity) return false;
  // The tail is computed, not stored: with head_ 14 and count_ 5, the event lands in slot 19 % 16
  // = 3.
  slots_[(head_ + count_) % kCapacity] = std::move(event);
  if (count_++ == 0) signalReady();
  return true;
}

bool EventQueue::pushWaiting(Event event, std::stop_token stop) {
  std::unique_lock lock(mu_);
  // The wait returns the predicate's value, so even after a stop request the event goes in if
  // there is room.
  if (!roomFreed_.wait(lock, stop, [this] { return count_ < kCapacity; })) return false;
  slots_[(head_ + count_) % kCapacity] = std::move(event);
  if (count_++ == 0) signalReady();
  return true;
}

std::optional<Event> EventQueue::tryPop() {
  std::optional<Event> event;
  {
    std::lock_guard lock(mu_);
    if (count_ == 0) return std::nullopt;
    event = std::move(slots_[head_]);
    slots_[head_] = Event{};
    head_ = (head_ + 1) % kCapacity;
    if (--count_ == 0) clearReady();
  }
  // Notified after unlocking, so a woken producer need not block again on mu_.
  roomFreed_.notify_all();
  return event;
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(mu_);
  return count_;
}

}  // namespace quorvex
