// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>

namespace quorvex {

// When the main loop fetches the tree again after events: those it applied on their own (the
// tree confirms them) and those that said too little (a new or closed window changes its
// siblings' tabs, a resized split sends nothing). Sway serialises its whole tree for a fetch, so
// the fetch waits until the events have settled, which makes a burst cost one, and comes at most
// about once a second while they keep coming (a held key cycling tabs sends 25-50 a second).
class TreeReconcile {
 public:
  using Clock = std::chrono::steady_clock;

  // Quiet after the last event before the fetch: the events of one user action (a window
  // opened, focused and titled) arrive within a few milliseconds of each other.
  static constexpr std::chrono::milliseconds kSettle{100};
  // The shortest time between two fetches, and the longest a change waits under a stream.
  static constexpr std::chrono::seconds kInterval{1};

  // An event the tree must confirm arrived.
  void noteChange(Clock::time_point now);
  // The tree was fetched (for whatever reason): what came before is confirmed when it was read.
  void noteFetched(Clock::time_point now, bool succeeded);
  // When the next fetch falls due; none while nothing waits for one.
  std::optional<Clock::time_point> dueAt() const;

 private:
  std::optional<Clock::time_point> firstChange_;
  Clock::time_point lastChange_{};
  std::optional<Clock::time_point> lastFetch_;
};

}  // namespace quorvex
