// SPDX-License-Identifier: MIT
// The title animator's two paths against the fake Sway: the refresh that every compositor event
// costs (GET_TREE of ten windows side by side, so that the focused one has room for art;
// decoding; composing every title; commands suppressed as in steady state) and the frame path
// (the focused title redrawn and sent as one command). Both include the socket round trips; the
// fake answers on a thread of its own, whose CPU time is not counted. The art comes from a
// trivial renderer so that the figures are the animator's own; engine_bench measures presets.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/registry.hpp"
#include "ipc/client.hpp"
#include "settings/settings.hpp"
#include "support/fake_sway.hpp"
#include "titles/title_animator.hpp"

namespace quorvex {
namespace {

std::vector<FakeWindow> tenWindows() {
  std::vector<FakeWindow> windows;
  for (std::int64_t i = 0; i < 10; ++i) {
    windows.push_back({.id = 10 + i,
                       .name = "window " + std::to_string(i) + " \u2014 some document title.txt",
                       .appId = i % 2 == 0 ? "foot" : "org.mozilla.firefox",
                       .pid = 0,
                       .focused = i == 3,
                       .width = 1280,
                       .marks = {}});
  }
  return windows;
}

// Ten windows side by side served by a fake Sway, and an animator drawing one letter per phase
// over the whole width: a new picture on every frame.
struct AnimatorRig {
  AnimatorRig() : client(sway.socketPath()), animator(Context::background(), &client) {
    presetRegistry["bench_letters"] = [](std::int64_t width, std::int64_t phase) {
      return std::string(static_cast<std::size_t>(width), static_cast<char>('a' + phase % 26));
    };
    selectedPreset = "bench_letters";
    settings.motion = 1.0;
    sway.setTree(fakeTreeJson(tenWindows(), "splith"));
    animator.setOnSetError([](const Error&) {});
    (void)animator.RefreshTree(0);
    commandsBefore = sway.commands().size();
  }
  ~AnimatorRig() {
    settings = saved;
    selectedPreset.clear();
    presetRegistry.erase("bench_letters");
  }
  double commandsPerIteration(const benchmark::State& state) const {
    return static_cast<double>(sway.commands().size() - commandsBefore) / static_cast<double>(state.iterations());
  }

  GeneralSettings saved = settings;
  FakeSway sway;
  Client client;
  TitleAnimator animator;
  std::size_t commandsBefore = 0;
};

void refreshTenWindows(benchmark::State& state) {
  AnimatorRig rig;
  for (auto _ : state) {
    auto root = rig.animator.RefreshTree(0);
    benchmark::DoNotOptimize(root);
  }
  state.counters["commands_per_refresh"] = rig.commandsPerIteration(state);
}
BENCHMARK(refreshTenWindows);

void focusedFrame(benchmark::State& state) {
  AnimatorRig rig;
  std::int64_t frame = 0;
  for (auto _ : state) rig.animator.Tick(++frame);
  state.counters["commands_per_tick"] = rig.commandsPerIteration(state);
}
BENCHMARK(focusedFrame);

}  // namespace
}  // namespace quorvex

BENCHMARK_MAIN();
