// SPDX-License-Identifier: MIT
#pragma once

// A held key cycling the tabs of one big tabbed container, played on the fake Sway against a
// daemon loop that is already running: the main-loop test and the daemon benchmark judge the
// loop by it. Header-only: it drives the title animator, which the support library does not link.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipc/client.hpp"
#include "ipc/protocol.hpp"
#include "support/fake_sway.hpp"
#include "titles/title_animator.hpp"

namespace quorvex::testing {

// `count` windows in one tabbed container, the first focused.
inline std::vector<FakeWindow> tabbedWindows(std::size_t count) {
  std::vector<FakeWindow> windows;
  for (std::size_t i = 0; i < count; ++i) {
    FakeWindow window;
    window.id = 100 + static_cast<std::int64_t>(i);
    window.name = "tab " + std::to_string(i);
    window.appId = "org.example.tab";
    window.focused = i == 0;
    window.width = 1280;
    windows.push_back(std::move(window));
  }
  return windows;
}

// The id a "[con_id=N] ..." command is for, or -1.
inline std::int64_t commandTarget(const std::string& command) {
  constexpr std::string_view kOpening = "[con_id=";
  const auto end = command.find(']');
  if (!command.starts_with(kOpening) || end == std::string::npos) return -1;
  return std::stoll(command.substr(kOpening.size(), end - kOpening.size()));
}

// The last command each window got.
inline std::map<std::int64_t, std::string> lastCommandPerWindow(const std::vector<std::string>& commands) {
  std::map<std::int64_t, std::string> last;
  for (const auto& command : commands) {
    if (const std::int64_t id = commandTarget(command); id >= 0) last[id] = command;
  }
  return last;
}

// What a fresh animator sends for `tree` in one full refresh at `frame`, on the fake's Sway
// version: the titles the incremental ones must end up equal to.
inline std::map<std::int64_t, std::string> fullRefreshCommands(const std::string& tree, std::int64_t frame) {
  FakeSway sway;
  sway.setTree(tree);
  Client client(sway.socketPath());
  TitleAnimator animator(Context::background(), &client);
  // As the loop does: the tabs are as wide as the Sway that answers draws them.
  if (auto version = client.GetVersion(Context::background())) animator.SetSwayVersion(*version);
  (void)animator.RefreshTree(frame);
  return lastCommandPerWindow(sway.commands());
}

struct FocusCycling {
  std::size_t events = 0;
  double seconds = 0;           // from the first event to the last
  std::size_t treeFetches = 0;  // GET_TREE requests over those seconds
  // Focus events whose tab got no art within 2 s, and those whose art came only after a tree
  // fetch asked for once the event was there to be read. A fetch already on its way when the
  // event comes holds that one event's art for the rest of the fetch; at 25 events a second no
  // fetch can hold two.
  std::size_t artMissing = 0;
  std::size_t artAfterAFetch = 0;
  // From each event to the request that brought its tab's art, as the fake received it.
  std::vector<std::chrono::nanoseconds> artDelays;
  bool settled = false;  // a tree fetch came after the last event
};

// Moves the focus to the next tab `perSecond` times a second for `duration`, the way Sway does:
// the tree changes, then the "focus" event describes the newly focused window.
inline FocusCycling cycleFocus(FakeSway& sway, std::vector<FakeWindow>& windows, double perSecond,
                               std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  const auto treeFetchesIn = [](const std::vector<RecordedRequest>& requests, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(from),
                                                  requests.begin() + static_cast<std::ptrdiff_t>(to),
                                                  [](const auto& r) { return r.type == message_type::getTree; }));
  };
  FocusCycling outcome;
  auto focused = static_cast<std::size_t>(
      std::find_if(windows.begin(), windows.end(), [](const FakeWindow& w) { return w.focused; }) - windows.begin());
  // The tree is written when it is asked for, not at every focus change: a thousand windows of
  // JSON 25 times a second would cost the test more than the loop under test.
  // Shared with the fake's thread, which may still be answering when this returns.
  struct TreeState {
    std::vector<FakeWindow> unfocused;
    std::atomic<std::size_t> focused;
  };
  auto tree = std::make_shared<TreeState>(windows, focused);
  for (FakeWindow& window : tree->unfocused) window.focused = false;
  sway.setReplyHandler([tree](const RecordedRequest& request) -> std::optional<Message> {
    if (request.type != message_type::getTree) return std::nullopt;
    std::vector<FakeWindow> now = tree->unfocused;
    if (const std::size_t index = tree->focused; index < now.size()) now[index].focused = true;
    return Message{message_type::getTree, fakeTreeJson(now)};
  });
  const Clock::time_point start = Clock::now();
  std::size_t firstRequest = 0;
  std::size_t lastEventRequest = 0;
  Clock::time_point lastEventAt = start;
  for (std::size_t i = 0;; ++i) {
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(i) / perSecond));
    if (due >= start + duration) break;
    std::this_thread::sleep_until(due);
    if (focused < windows.size()) windows[focused].focused = false;
    focused = (focused + 1) % windows.size();
    windows[focused].focused = true;
    tree->focused = focused;
    const std::int64_t id = windows[focused].id;
    const std::size_t requestsAtPush = sway.requestCount();
    if (i == 0) firstRequest = requestsAtPush;
    lastEventRequest = requestsAtPush;
    const Clock::time_point pushedAt = Clock::now();
    lastEventAt = pushedAt;
    sway.pushEvent(message_type::windowEvent,
                   R"({"change":"focus","container":)" + fakeWindowJson(windows[focused]) + "}");
    ++outcome.events;
    // The event is in the loop's socket now: a fetch asked for from here on came after it.
    const std::size_t requestsAfterPush = sway.requestCount();
    // The art is a command for the tab that leaves no part to Sway's %title.
    std::size_t artRequest = 0;
    const bool art = sway.waitUntil(
        [&](const FakeSway& fake) {
          const auto requests = fake.requestsFrom(requestsAtPush);
          for (std::size_t r = 0; r < requests.size(); ++r) {
            if (requests[r].type != message_type::runCommand) continue;
            for (const auto& command : splitSwayCommands(requests[r].payload)) {
              if (commandTarget(command) == id && !command.ends_with("%title\"")) {
                artRequest = requestsAtPush + r;
                return true;
              }
            }
          }
          return false;
        },
        std::chrono::seconds(2));
    if (!art) {
      ++outcome.artMissing;
      continue;
    }
    outcome.artDelays.push_back(Clock::now() - pushedAt);
    if (artRequest > requestsAfterPush && treeFetchesIn(sway.requests(), requestsAfterPush, artRequest) > 0) {
      ++outcome.artAfterAFetch;
    }
  }
  outcome.seconds = std::chrono::duration<double>(lastEventAt - start).count();
  // The fetch that confirms the last events, once they have settled.
  outcome.settled = sway.waitUntil(
      [&](const FakeSway& fake) {
        const auto requests = fake.requestsFrom(lastEventRequest);
        return treeFetchesIn(requests, 0, requests.size()) > 0;
      },
      std::chrono::seconds(3));
  outcome.treeFetches = treeFetchesIn(sway.requests(), firstRequest, lastEventRequest);
  sway.setTree(fakeTreeJson(windows));
  sway.setReplyHandler(nullptr);
  return outcome;
}

}  // namespace quorvex::testing
