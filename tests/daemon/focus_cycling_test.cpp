// SPDX-License-Identifier: MIT
// A held key cycling the tabs of a thousand windows: Sway must not serialise its tree for every
// focus change, the newly focused tab must show its art at once, and the titles once the key is
// let go must be those a full refresh gives.

#include "support/focus_cycling.hpp"

#include <future>
#include <set>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "daemon/main_loop.hpp"
#include "engine/registry.hpp"
#include "ipc/protocol.hpp"
#include "support/engine_state.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

// The loop on a thread of the test against a fake Sway serving `windows` in one tabbed
// container, ended by a stop request.
class FocusCycling : public ::testing::Test {
 protected:
  FocusCycling() {
    registerBuiltinPresets();
    selectedPreset = "aurora";
  }
  ~FocusCycling() override {
    if (loop_.valid()) stopLoop();
  }
  // False when the loop did not title every window or subscribe in time.
  bool startLoop() {
    sway.setTree(fakeTreeJson(windows));
    loop_ = std::async(std::launch::async, [this] {
      return runLoop(Context{stop_.get_token(), std::nullopt}, sway.socketPath(), 25);
    });
    return sway.waitUntil(
               [this](const FakeSway& fake) {
                 return testing::lastCommandPerWindow(fake.commands()).size() == windows.size();
               },
               20s) &&
           sway.waitForSubscribers(1);
  }
  int stopLoop() {
    stop_.request_stop();
    return loop_.get();
  }

  RuntimeSettingsRestorer restoreSettings;
  EngineStateRestorer restoreEngine;
  FakeSway sway;
  std::vector<FakeWindow> windows;

 private:
  std::stop_source stop_;
  std::future<int> loop_;
};

TEST_F(FocusCycling, AThousandTabsCycledAt25ASecondCostAboutOneTreeFetchASecond) {
  // Art that does not move, so that the focused title at the end is the same whatever the frame.
  presetRegistry["test_still"] = [](std::int64_t width, std::int64_t) {
    return std::string(static_cast<std::size_t>(std::max<std::int64_t>(width, 0)), '=');
  };
  selectedPreset = "test_still";
  windows = testing::tabbedWindows(1000);
  ASSERT_TRUE(startLoop());

  const testing::FocusCycling cycled = testing::cycleFocus(sway, windows, 25, 10s);
  const auto titles = testing::lastCommandPerWindow(sway.commands());
  EXPECT_EQ(stopLoop(), 0);

  EXPECT_EQ(cycled.events, 250u);
  RecordProperty("tree_fetches", std::to_string(cycled.treeFetches));
  EXPECT_LE(static_cast<double>(cycled.treeFetches), 1.5 * cycled.seconds) << "one fetch per event is the old cost";
  EXPECT_EQ(cycled.artMissing, 0u);
  // Only a fetch that was on its way when an event came may go before that event's art.
  EXPECT_LE(cycled.artAfterAFetch, cycled.treeFetches) << "the art waited for the tree";
  EXPECT_TRUE(cycled.settled) << "the last focus changes were never confirmed by the tree";
  EXPECT_EQ(titles, testing::fullRefreshCommands(fakeTreeJson(windows), 0));
}

// Events that arrive while the loop is busy are taken together: of several focus changes only
// the last shows, so the tabs in between get no art that would be taken away again at once.
TEST_F(FocusCycling, OfFocusChangesTakenTogetherOnlyTheLastIsDrawn) {
  windows = testing::tabbedWindows(6);
  ASSERT_TRUE(startLoop());

  // Four focus changes in one write, as Sway sends them while the loop waits for a reply.
  std::string burst;
  for (std::size_t next = 1; next <= 4; ++next) {
    windows[next - 1].focused = false;
    windows[next].focused = true;
    const std::string payload = R"({"change":"focus","container":)" + fakeWindowJson(windows[next]) + "}";
    const auto head = header(static_cast<std::uint32_t>(payload.size()), message_type::windowEvent);
    burst += std::string(head.begin(), head.end()) + payload;
  }
  sway.setTree(fakeTreeJson(windows));
  const std::size_t commandsBefore = sway.commands().size();
  ASSERT_EQ(sway.pushRaw(burst), 1u);
  const auto artFor = [](std::int64_t id) {
    return [id](const FakeSway& fake) {
      for (const auto& command : fake.commands()) {
        if (testing::commandTarget(command) == id && !command.ends_with("%title\"")) return true;
      }
      return false;
    };
  };
  ASSERT_TRUE(sway.waitUntil(artFor(windows[4].id), 5s));
  // The tree's confirming fetch, and whatever frames follow, name no other window either.
  std::this_thread::sleep_for(300ms);
  const auto commands = sway.commands();
  EXPECT_EQ(stopLoop(), 0);
  std::set<std::int64_t> titled;
  for (std::size_t i = commandsBefore; i < commands.size(); ++i) titled.insert(testing::commandTarget(commands[i]));
  titled.erase(windows[4].id);  // its frames, then its reset at the stop
  for (const std::int64_t id : {windows[1].id, windows[2].id, windows[3].id}) {
    EXPECT_FALSE(titled.contains(id)) << "window " << id << " was focused only in passing";
  }
  EXPECT_TRUE(titled.contains(windows[0].id)) << "the tab that lost the focus gets its plain title";
}

}  // namespace
}  // namespace quorvex
