// The title animator's two paths against the fake Sway: the refresh that every compositor event
// costs (GET_TREE of ten windows side by side, so that the focused one has room for art;
// decoding; composing every title; commands suppressed as in steady state) and the frame path
// (the focused title redrawn and sent as one command). Both include the socket round trips; the
// fake answers on a thread of its own, whose CPU time is not counted. The art comes from a
// trivial renderer so that the figures are the animator's own; engine_bench measures presets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

// One letter per phase over the whole width: a new picture on every frame.
void selectLetterArt() {
  presetRegistry["bench_letters"] = [](std::int64_t width, std::int64_t phase) {
    return std::string(static_cast<std::size_t>(width), static_cast<char>('a' + phase % 26));
  };
  selectedPreset = "bench_letters";
}

void refreshTenWindows(benchmark::State& state) {
  selectLetterArt();
  FakeSway sway;
  sway.setTree(fakeTreeJson(tenWindows(), "splith"));
  Client client(sway.socketPath());
  TitleAnimator animator(Context::background(), &client);
  animator.setOnSetError([](const Error&) {});
  std::int64_t frame = 0;
  const std::size_t before = sway.commands().size();
  for (auto _ : state) {
    auto root = animator.RefreshTree(frame);
    benchmark::DoNotOptimize(root);
  }
  state.counters["commands_per_refresh"] =
      static_cast<double>(sway.commands().size() - before) / static_cast<double>(state.iterations());
  selectedPreset.clear();
}
BENCHMARK(refreshTenWindows);

void focusedFrame(benchmark::State& state) {
  selectLetterArt();
  const GeneralSettings saved = settings;
  settings.motion = 1.0;  // every frame a new picture, so every tick sends
  FakeSway sway;
  sway.setTree(fakeTreeJson(tenWindows(), "splith"));
  Client client(sway.socketPath());
  TitleAnimator animator(Context::background(), &client);
  animator.setOnSetError([](const Error&) {});
  std::int64_t frame = 0;
  (void)animator.RefreshTree(frame);
  const std::size_t before = sway.commands().size();
  for (auto _ : state) animator.Tick(++frame);
  state.counters["commands_per_tick"] =
      static_cast<double>(sway.commands().size() - before) / static_cast<double>(state.iterations());
  settings = saved;
  selectedPreset.clear();
}
BENCHMARK(focusedFrame);

}  // namespace
}  // namespace quorvex

BENCHMARK_MAIN();
