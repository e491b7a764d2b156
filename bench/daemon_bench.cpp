// SPDX-License-Identifier: MIT
// The daemon's loop against the fake Sway at scale, counted rather than timed where it can be:
//   focus_cycling/1000: a held key cycling the tabs of 1,000 windows in one tabbed container, 25
//     focus events a second for 10 s, with the aurora preset at 25 fps. Counters: GET_TREE
//     requests per second, and the delay from each focus event to the request that brought its
//     tab's art, against the frame period.
//   stop_resets/2500: 2,500 windows titled, then the stop. Counters: the RUN_COMMAND requests and
//     commands it took to put every title back to "%title".
// The fake answers on threads of its own; what it costs is not the daemon's.
#include <algorithm>
#include <future>
#include <numeric>
#include <stop_token>

#include <benchmark/benchmark.h>

#include "catalog/builtin_presets.hpp"
#include "daemon/main_loop.hpp"
#include "engine/registry.hpp"
#include "support/fake_sway.hpp"
#include "support/focus_cycling.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

// The loop on a thread of its own until the rig ends.
class RunningLoop {
 public:
  explicit RunningLoop(const FakeSway& sway)
      : loop_(std::async(std::launch::async, [this, socket = sway.socketPath()] {
          return runLoop(Context{stop_.get_token(), std::nullopt}, socket, 25);
        })) {}
  ~RunningLoop() { stop(); }
  void stop() {
    if (!loop_.valid()) return;
    stop_.request_stop();
    loop_.get();
  }

 private:
  std::stop_source stop_;
  std::future<int> loop_;
};

bool waitForTitles(const FakeSway& sway, std::size_t count) {
  return sway.waitUntil(
      [&](const FakeSway& fake) { return testing::lastCommandPerWindow(fake.commands()).size() == count; }, 60s);
}

void focusCycling(benchmark::State& state) {
  registerBuiltinPresets();
  selectedPreset = "aurora";
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    FakeSway sway;
    std::vector<FakeWindow> windows = testing::tabbedWindows(count);
    sway.setTree(fakeTreeJson(windows));
    RunningLoop loop(sway);
    if (!waitForTitles(sway, count) || !sway.waitForSubscribers(1)) {
      state.SkipWithError("the daemon did not title every window");
      return;
    }
    const testing::FocusCycling cycled = testing::cycleFocus(sway, windows, 25, 10s);
    loop.stop();
    if (cycled.artDelays.empty()) {
      state.SkipWithError("no tab showed its art");
      return;
    }
    const auto ms = [](std::chrono::nanoseconds delay) {
      return std::chrono::duration<double, std::milli>(delay).count();
    };
    std::vector<std::chrono::nanoseconds> delays = cycled.artDelays;
    std::sort(delays.begin(), delays.end());
    const auto total = std::accumulate(delays.begin(), delays.end(), std::chrono::nanoseconds{0});
    state.counters["events"] = static_cast<double>(cycled.events);
    state.counters["tree_fetches_per_s"] = static_cast<double>(cycled.treeFetches) / cycled.seconds;
    state.counters["art_missing"] = static_cast<double>(cycled.artMissing);
    state.counters["art_after_fetch"] = static_cast<double>(cycled.artAfterAFetch);
    state.counters["art_delay_mean_ms"] = ms(total) / static_cast<double>(delays.size());
    state.counters["art_delay_p99_ms"] = ms(delays[delays.size() * 99 / 100]);
    state.counters["art_delay_max_ms"] = ms(delays.back());
    state.counters["frame_period_ms"] = 40;
  }
  selectedPreset.clear();
}
BENCHMARK(focusCycling)->Name("focus_cycling")->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void stopResets(benchmark::State& state) {
  registerBuiltinPresets();
  selectedPreset = "aurora";
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    FakeSway sway;
    sway.setTree(fakeTreeJson(testing::tabbedWindows(count)));
    RunningLoop loop(sway);
    if (!waitForTitles(sway, count)) {
      state.SkipWithError("the daemon did not title every window");
      return;
    }
    const std::size_t requestsBefore = sway.requests().size();
    loop.stop();
    const auto requests = sway.requests();
    std::size_t resetRequests = 0;
    std::size_t resets = 0;
    for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
      if (requests[i].type != message_type::runCommand) continue;
      const auto commands = splitSwayCommands(requests[i].payload);
      const auto resetting = std::count_if(commands.begin(), commands.end(), [](const std::string& c) {
        return c.ends_with(" title_format \"%title\"");
      });
      resets += static_cast<std::size_t>(resetting);
      resetRequests += resetting > 0 ? 1 : 0;
    }
    state.counters["windows"] = static_cast<double>(count);
    state.counters["reset_commands"] = static_cast<double>(resets);
    state.counters["reset_requests"] = static_cast<double>(resetRequests);
  }
  selectedPreset.clear();
}
BENCHMARK(stopResets)->Name("stop_resets")->Arg(2500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace quorvex

BENCHMARK_MAIN();
