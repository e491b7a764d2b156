// SPDX-License-Identifier: MIT
// Against a real headless Sway: the tree decodes and shows the foot window, a title_format
// command succeeds, the stream sees the title event it causes, and Sway exiting ends the stream
// with a shutdown.

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <deque>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "ipc/event_stream.hpp"
#include "support/sway_rig.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

const TreeNode* findNode(const TreeNode& node, const std::function<bool(const TreeNode&)>& match) {
  if (match(node)) return &node;
  for (const auto* list : {&node.Nodes, &node.FloatingNodes}) {
    for (const TreeNodeRef& child : *list) {
      if (!child) continue;
      if (const TreeNode* found = findNode(*child, match)) return found;
    }
  }
  return nullptr;
}

// Takes events the way the daemon's loop does: waits on the stream's descriptor (or until a
// reconnect is due), then takes what arrived.
class EventReader {
 public:
  explicit EventReader(const std::string& socket) : stream_(socket) {}
  EventStream& stream() { return stream_; }
  // The next event within `timeout`.
  std::optional<Event> next(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (taken_.empty() && !stream_.ended()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) break;
      auto wakeAt = until;
      if (auto due = stream_.dueAt()) wakeAt = std::min(wakeAt, std::max(*due, now));
      pollfd ready{stream_.fd(), POLLIN, 0};
      (void)::poll(&ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count()));
      for (Event& event : stream_.take(Context::background())) taken_.push_back(std::move(event));
    }
    if (taken_.empty()) return std::nullopt;
    Event event = std::move(taken_.front());
    taken_.pop_front();
    return event;
  }

 private:
  EventStream stream_;
  std::deque<Event> taken_;
};

// Sway ends either by a signal or by its own "exit" command.
enum class Ending { sigterm, exitCommand };

class RealSway : public ::testing::TestWithParam<Ending> {};

TEST_P(RealSway, TreeCommandTitleEventAndShutdown) {
  auto rig = SwayRig::start({.idleWindows = 1,
                             .windowCommands = {},
                             .layout = "tabbed",
                             .font = {},
                             .debugLog = false,
                             .configLines = {},
                             .socket = {}});
  ASSERT_TRUE(rig) << rig.error().message();
  Client client((*rig)->socket());

  auto tree = client.GetTree(Context::background());
  ASSERT_TRUE(tree) << tree.error().message();
  const TreeNode* window =
      findNode(**tree, [](const TreeNode& node) { return node.Type == "con" && node.AppID == "foot"; });
  ASSERT_NE(window, nullptr) << "no foot window in the tree";
  EXPECT_GT(window->PID, 0);
  EXPECT_GT(window->Rect.Width, 0);
  EXPECT_FALSE(window->Window.has_value()) << "a Wayland window has no X11 id";
  const TreeNode* tabbed = findNode(**tree, [](const TreeNode& node) { return node.Layout == "tabbed"; });
  EXPECT_NE(tabbed, nullptr) << "the rig's workspace layout should show tabs";

  // The loaded configuration file, as the Pango-markup detection reads it.
  auto config = client.GetConfig(Context::background());
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_NE(config->find("workspace_layout tabbed"), std::string::npos) << *config;

  EventReader events((*rig)->socket());
  ASSERT_TRUE(events.stream().take(Context::background()).empty());
  ASSERT_GE(events.stream().fd(), 0) << "not subscribed";

  // Each try sets a new format and waits a while for its event.
  bool sawTitleEvent = false;
  for (int attempt = 0; attempt < 10 && !sawTitleEvent; ++attempt) {
    const std::string command = fmt::format(R"([con_id={}] title_format "quorvex rig {} %title")", window->ID, attempt);
    auto ran = client.RunCommand(Context::background(), command);
    ASSERT_TRUE(ran) << ran.error().message();
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (!sawTitleEvent && std::chrono::steady_clock::now() < until) {
      auto event = events.next(200ms);
      if (!event) continue;
      sawTitleEvent =
          event->Type == "window" && event->Change == "title" && event->Container && event->Container->ID == window->ID;
    }
  }
  EXPECT_TRUE(sawTitleEvent) << "no window title event for the command";

  // A refused command is a plain error, not an unknown outcome.
  auto refused = client.RunCommand(Context::background(), "[con_id=999999] title_format x");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().is(ErrorKind::commandOutcomeUnknown));
  EXPECT_FALSE(refused.error().is(ErrorKind::commandResponseInvalid));

  if (GetParam() == Ending::sigterm) {
    ASSERT_EQ(::kill((*rig)->swayPid(), SIGTERM), 0);
  } else {
    // The reply may or may not arrive before Sway is gone; either outcome is fine here.
    (void)client.RunCommand(Context::background(), "exit");
  }
  std::optional<Event> shutdown;
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (!shutdown && std::chrono::steady_clock::now() < until) {
    auto event = events.next(200ms);
    if (event && event->Type == "shutdown") shutdown = event;
  }
  ASSERT_TRUE(shutdown) << "the stream did not report Sway's exit";
  RecordProperty("shutdown_change", shutdown->Change);
  EXPECT_TRUE(shutdown->Change == "exit" || shutdown->Change == "endpoint-gone") << shutdown->Change;
  EXPECT_TRUE(events.stream().ended()) << "the stream ends by itself after a shutdown";
}

INSTANTIATE_TEST_SUITE_P(Endings, RealSway, ::testing::Values(Ending::sigterm, Ending::exitCommand),
                         [](const auto& info) { return info.param == Ending::sigterm ? "Sigterm" : "ExitCommand"; });

}  // namespace
}  // namespace quorvex
