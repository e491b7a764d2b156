// SPDX-License-Identifier: MIT
// A held key cycling the tabs of a thousand windows: Sway must not serialise its tree for every
// focus change, the newly focused tab must show its art at once, and the titles once the key is
// let go must be those a full refresh gives.

#include "support/focus_cycling.hpp"

#include <future>
#include <stop_token>

#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "daemon/main_loop.hpp"
#include "engine/registry.hpp"
#include "support/engine_state.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

TEST(FocusCycling, AThousandTabsCycledAt25ASecondCostAboutOneTreeFetchASecond) {
  RuntimeSettingsRestorer restoreSettings;
  EngineStateRestorer restoreEngine;
  registerBuiltinPresets();
  // Art that does not move, so that the focused title at the end is the same whatever the frame.
  presetRegistry["test_still"] = [](std::int64_t width, std::int64_t) {
    return std::string(static_cast<std::size_t>(std::max<std::int64_t>(width, 0)), '=');
  };
  selectedPreset = "test_still";

  FakeSway sway;
  std::vector<FakeWindow> windows = testing::tabbedWindows(1000);
  sway.setTree(fakeTreeJson(windows));
  std::stop_source stop;
  auto loop = std::async(std::launch::async, [&] {
    return runLoop(Context{stop.get_token(), std::nullopt}, sway.socketPath(), 25);
  });
  const auto titled = [](const FakeSway& fake) { return testing::lastCommandPerWindow(fake.commands()).size(); };
  ASSERT_TRUE(sway.waitUntil([&](const FakeSway& fake) { return titled(fake) == windows.size(); }, 20s));
  ASSERT_TRUE(sway.waitForSubscribers(1));

  const testing::FocusCycling cycled = testing::cycleFocus(sway, windows, 25, 10s);
  const auto titles = testing::lastCommandPerWindow(sway.commands());
  stop.request_stop();
  EXPECT_EQ(loop.get(), 0);

  EXPECT_EQ(cycled.events, 250u);
  RecordProperty("tree_fetches", std::to_string(cycled.treeFetches));
  EXPECT_LE(static_cast<double>(cycled.treeFetches), 1.5 * cycled.seconds) << "one fetch per event is the old cost";
  EXPECT_EQ(cycled.artMissing, 0u);
  // Only a fetch that was on its way when an event came may go before that event's art.
  EXPECT_LE(cycled.artAfterAFetch, cycled.treeFetches) << "the art waited for the tree";
  EXPECT_TRUE(cycled.settled) << "the last focus changes were never confirmed by the tree";
  EXPECT_EQ(titles, testing::fullRefreshCommands(fakeTreeJson(windows), 0));
}

}  // namespace
}  // namespace quorvex
