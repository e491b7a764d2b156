// SPDX-License-Identifier: MIT
// The traffic summary judges the daemon in the real-Sway test and the benchmark, so its repeat
// rule and its window must be right: a fault here would hide wasted commands.

#include "support/ipc_traffic.hpp"

#include <gtest/gtest.h>

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Feeds hand-built message lists to summarizeTraffic and compares what it counts for one peer
// between two instants. Times are offsets from a fixed start, so nothing here sleeps or reads the
// clock. request() builds a message sent by a peer, title() narrows that to a title command from
// the daemon, and Sway's replies are written out as literals whose direction flag is false.
constexpr pid_t kDaemon = 100;
const Clock::time_point kStart{};

ProxiedMessage request(pid_t peer, MessageType type, std::string payload, Clock::duration at) {
  return {1, peer, true, type, std::move(payload), kStart + at};
}

ProxiedMessage title(std::int64_t id, const std::string& format, Clock::duration at) {
  return request(kDaemon, message_type::runCommand, "[con_id=" + std::to_string(id) + "] title_format " + format, at);
}

// The window takes in its start but not its end: the title at 1 s counts, the one at 10 s does
// not. Type 9 falls under other requests, and a reply counts as a failed command when it carries
// "success":false.
TEST(IpcTraffic, CountsRequestsInsideTheWindowOnly) {
  const std::vector<ProxiedMessage> messages{
      request(kDaemon, message_type::getTree, "", 0s),  // before the window
      title(1, "\"a\"", 1s),
      request(kDaemon, message_type::getTree, "", 2s),
      request(kDaemon, 9, "", 3s),
      request(kDaemon + 1, message_type::runCommand, "[con_id=1] title_format \"x\"", 3s),  // someone else
      {1, kDaemon, false, message_type::runCommand, R"([{"success":false,"error":"no"}])", kStart + 4s},
      {1, kDaemon, false, message_type::runCommand, R"([{"success":true}])", kStart + 4s},
      title(2, "\"b\"", 10s),  // at the window's end: outside
  };
  const auto summary = summarizeTraffic(messages, kDaemon, kStart + 1s, kStart + 10s);
  EXPECT_DOUBLE_EQ(summary.seconds, 9.0);
  EXPECT_EQ(summary.commands, 1u);
  EXPECT_EQ(summary.treeRequests, 1u);
  EXPECT_EQ(summary.otherRequests, 1u);
  EXPECT_EQ(summary.failedCommands, 1u);
}

// A title is compared with the last one sent for the same window, not with older ones, so a, b, a
// has no repeat. 5 s to 6 s is inside the 2 s interval; 5 s to 7.1 s is 2.1 s and outside. The
// title at 0.5 s lies before the window's start at 1 s, yet it still makes the one at 1.2 s a
// repeat.
TEST(IpcTraffic, UnchangedRepeatsAreThoseInsideTheRepeatInterval) {
  struct scenario {
    const char* name;
    std::vector<ProxiedMessage> messages;
    std::size_t unchanged;
  };
  const std::vector<scenario> scenarios{
      {"same text 1 s later", {title(1, "\"a\"", 5s), title(1, "\"a\"", 6s)}, 1},
      {"same text after the 2 s repeat", {title(1, "\"a\"", 5s), title(1, "\"a\"", 7s + 100ms)}, 0},
      {"changed text", {title(1, "\"a\"", 5s), title(1, "\"b\"", 5s + 40ms)}, 0},
      {"same text, other window", {title(1, "\"a\"", 5s), title(2, "\"a\"", 5s + 40ms)}, 0},
      {"back to an older text", {title(1, "\"a\"", 5s), title(1, "\"b\"", 5s + 40ms), title(1, "\"a\"", 5s + 80ms)}, 0},
      {"history before the window counts", {title(1, "\"a\"", 500ms), title(1, "\"a\"", 1s + 200ms)}, 1},
  };
  for (const auto& s : scenarios) {
    EXPECT_EQ(summarizeTraffic(s.messages, kDaemon, kStart + 1s, kStart + 20s).unchangedRepeats, s.unchanged) << s.name;
  }
}

}  // namespace
}  // namespace quorvex::testing
