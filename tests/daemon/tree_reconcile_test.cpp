// SPDX-License-Identifier: MIT
#include "daemon/tree_reconcile.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using Clock = TreeReconcile::Clock;

// Plays the loop against a schedule of events: at each millisecond it notes the events due and
// fetches when the reconcile says so. Returns the times of the fetches.
std::vector<Clock::duration> fetchesFor(const std::vector<Clock::duration>& events, Clock::duration until,
                                        bool fetchesFail = false) {
  const Clock::time_point start{};
  TreeReconcile reconcile;
  std::vector<Clock::duration> fetches;
  std::size_t next = 0;
  for (Clock::duration t = 0ms; t <= until; t += 1ms) {
    for (; next < events.size() && events[next] <= t; ++next) reconcile.noteChange(start + t);
    if (const auto due = reconcile.dueAt(); due && *due <= start + t) {
      fetches.push_back(t);
      reconcile.noteFetched(start + t, !fetchesFail);
    }
  }
  return fetches;
}

std::vector<Clock::duration> every(Clock::duration step, Clock::duration from, Clock::duration to) {
  std::vector<Clock::duration> times;
  for (Clock::duration t = from; t < to; t += step) times.push_back(t);
  return times;
}

TEST(TreeReconcile, NothingToConfirmNothingDue) {
  EXPECT_EQ(TreeReconcile().dueAt(), std::nullopt);
  EXPECT_TRUE(fetchesFor({}, 5s).empty());
}

TEST(TreeReconcile, ABurstCostsOneFetchOnceItHasSettled) {
  // A window opened, focused and titled: three events within 4 ms.
  EXPECT_EQ(fetchesFor({10ms, 12ms, 14ms}, 5s), (std::vector<Clock::duration>{14ms + TreeReconcile::kSettle}));
}

TEST(TreeReconcile, AStreamCostsAboutOneFetchASecondAndOneWhenItEnds) {
  struct scenario {
    const char* name;
    Clock::duration step;
  };
  // Keyboard repeat holding the key that cycles tabs (25 and 50 a second), and events just
  // slower than the settle time, each of which would settle on its own.
  for (const auto& s : {scenario{"25 a second", 40ms}, scenario{"50 a second", 20ms}, scenario{"8 a second", 125ms}}) {
    const auto events = every(s.step, 0ms, 10s);
    const auto fetches = fetchesFor(events, 15s);
    EXPECT_LE(fetches.size(), 11u) << s.name;
    EXPECT_GE(fetches.size(), 9u) << s.name << ": changes must not wait for the stream to end";
    for (std::size_t i = 1; i < fetches.size(); ++i) {
      EXPECT_GE(fetches[i] - fetches[i - 1], TreeReconcile::kInterval) << s.name;
    }
    ASSERT_FALSE(fetches.empty());
    EXPECT_GT(fetches.back(), events.back()) << s.name << ": the last events are confirmed too";
  }
}

TEST(TreeReconcile, AChangeSoonAfterAFetchWaitsForTheInterval) {
  EXPECT_EQ(fetchesFor({0ms, 300ms}, 5s), (std::vector<Clock::duration>{100ms, 1100ms}));
}

TEST(TreeReconcile, AFailedFetchIsTriedAgainASecondLater) {
  const auto fetches = fetchesFor({0ms}, 3500ms, true);
  EXPECT_EQ(fetches, (std::vector<Clock::duration>{100ms, 1100ms, 2100ms, 3100ms}));
}

TEST(TreeReconcile, AFetchForAnotherReasonConfirmsWhatCameBefore) {
  TreeReconcile reconcile;
  const Clock::time_point start{};
  reconcile.noteChange(start);
  reconcile.noteFetched(start + 10ms, true);
  EXPECT_EQ(reconcile.dueAt(), std::nullopt);
  reconcile.noteChange(start + 20ms);
  EXPECT_EQ(reconcile.dueAt(), start + 10ms + TreeReconcile::kInterval);
}

}  // namespace
}  // namespace quorvex
