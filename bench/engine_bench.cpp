// SPDX-License-Identifier: MIT
// The frame path of the animation engine: every registered renderer at a wide, a preview-sized
// (98 columns) and a narrow width, a cross-fade frame of the rotation, the frame-key look-ahead,
// and the column count of a long title. Renderers join automatically as they are registered.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "audio/snapshot.hpp"
#include "catalog/builtin_presets.hpp"
#include "common/numeric.hpp"
#include "engine/preset_family.hpp"
#include "engine/registry.hpp"
#include "engine/rotation.hpp"
#include "presets/aurora.hpp"
#include "presets/constellation.hpp"
#include "presets/loom.hpp"
#include "presets/ribbon.hpp"
#include "presets/ripples.hpp"
#include "settings/settings.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

// Phases walk forward as they do while the daemon runs, so caches and branch predictors see
// changing pictures rather than one repeated call.
void renderPreset(benchmark::State& state, const AnimationFunc* render, std::int64_t width) {
  std::int64_t phase = 1000;
  for (auto _ : state) {
    std::string strip = (*render)(width, phase++);
    benchmark::DoNotOptimize(strip);
  }
}

// A loud calmed snapshot with a fresh onset in every region: what a sound form draws from while
// music plays. The registered sound presets read the shared meter, which is silent here, and so
// draw their plain siblings; these benchmarks call the sound forms themselves.
AudioSnapshot busySnapshot() {
  AudioSnapshot s;
  for (std::size_t band = 0; band < s.Bands.size(); ++band) {
    s.Bands[band] = 0.35 + 0.3 * std::sin(0.4 * static_cast<double>(band));
  }
  s.Level = s.LeftLevel = s.RightLevel = 0.7;
  s.Bass = 0.8;
  s.LowMid = 0.6;
  s.HighMid = 0.5;
  s.Treble = 0.6;
  s.Centroid = 0.5;
  s.Balance = 0.2;
  s.SpectralFlux = 0.4;
  s.Peak = 0.8;
  s.Onsets[0] = {10, 3, std::chrono::milliseconds(120), 0.9, AudioRegion::general, -0.3};
  s.Onsets[1] = {11, 5, std::chrono::milliseconds(60), 0.8, AudioRegion::bass, 0.5};
  s.Onsets[2] = {12, 2, std::chrono::milliseconds(200), 0.7, AudioRegion::high, 0.1};
  s.OnsetCount = 3;
  s.CaptureAvailable = s.Active = true;
  return calmSoundSnapshot(s);
}

void renderSoundForm(benchmark::State& state, SoundRenderer render, std::int64_t width) {
  static const AudioSnapshot busy = busySnapshot();
  std::int64_t frame = 1000;
  for (auto _ : state) {
    std::string strip = render(width, frame++, busy);
    benchmark::DoNotOptimize(strip);
  }
}

// A fast path against the plain renderer it stands in for, in the same run.
void renderPlainRenderer(benchmark::State& state, std::string (*render)(std::int64_t, std::int64_t),
                         std::int64_t width) {
  std::int64_t phase = 1000;
  for (auto _ : state) {
    std::string strip = render(width, phase++);
    benchmark::DoNotOptimize(strip);
  }
}

void rotationBlendFrame(benchmark::State& state) {
  const std::int64_t blendStart = settings.rotationHoldFrames;
  const std::int64_t period = blendStart + settings.rotationBlendFrames;
  std::int64_t counter = blendStart;
  for (auto _ : state) {
    std::string strip = rotationArt(220, counter);
    benchmark::DoNotOptimize(strip);
    counter = counter + 1 < period ? counter + 1 : blendStart;
  }
}

// The cross-fade alone, over two ready strips, across the whole blend window: a blend frame's
// cost beyond its two renderers.
void blendOnly(benchmark::State& state) {
  const std::string outgoing = (*animationFuncFor("aurora"))(220, 60);
  const std::string incoming = (*animationFuncFor("spectrum"))(220, 60);
  const std::int64_t blend = settings.rotationBlendFrames;
  std::int64_t step = 0;
  for (auto _ : state) {
    std::string strip = blendArt(outgoing, incoming, 220, 260 + step,
                                 smoothstep(static_cast<double>(step) / static_cast<double>(blend)));
    benchmark::DoNotOptimize(strip);
    step = (step + 1) % blend;
  }
}

void framesUntilNextKey(benchmark::State& state, std::string selected, double motion) {
  const GeneralSettings saved = settings;
  selectedPreset = std::move(selected);
  settings.motion = motion;
  std::int64_t counter = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(framesUntilNextAnimationKey(counter));
    counter = (counter + 1) % settings.rotationHoldFrames;  // stay in hold windows: the long searches
  }
  selectedPreset.clear();
  settings = saved;
}

void columnsOfLongTitle(benchmark::State& state) {
  // 200 columns of mixed text: ASCII, accented Latin, CJK (two columns each) and a pictograph.
  constexpr std::string_view kPieces[] = {"v", "i", "m", " ", "—",  " ",  "r", "é",
                                          "s", "u", "m", "é", "文", "字", "🎵", " "};
  std::string title;
  for (std::size_t i = 0; terminalColumns(title) < 200; ++i) {
    const std::string_view piece = kPieces[i % std::size(kPieces)];
    title += terminalColumns(title) + terminalColumns(piece) <= 200 ? piece : std::string_view("x");
  }
  if (terminalColumns(title) != 200) state.SkipWithError("title is not 200 columns wide");
  for (auto _ : state) benchmark::DoNotOptimize(terminalColumns(title));
}

}  // namespace
}  // namespace quorvex

int main(int argc, char** argv) {
  using namespace quorvex;
  registerBuiltinPresets();
  for (const auto& [name, render] : presetRegistry) {
    for (const std::int64_t width : {220, 98, 40}) {
      benchmark::RegisterBenchmark(("render/" + name + "/" + std::to_string(width)).c_str(), renderPreset, &render,
                                   width);
    }
  }
  for (const PresetFamily* family : presetFamilies()) {
    if (family->sound == nullptr) continue;
    for (const std::int64_t width : {220, 98}) {
      benchmark::RegisterBenchmark(
          ("render/" + std::string(family->name) + "_sound/active/" + std::to_string(width)).c_str(), renderSoundForm,
          family->sound, width);
    }
  }
  struct FastPath {
    const char* family;
    PlainRenderer plain;
    PlainRenderer fast;
  };
  for (const FastPath& path :
       {FastPath{"aurora", auroraArt, auroraArtFast}, FastPath{"constellation", constellationArt, constellationArtFast},
        FastPath{"loom", loomArt, loomArtFast}, FastPath{"ribbon", ribbonArt, ribbonArtFast},
        FastPath{"ripples", ripplesArt, ripplesArtFast}}) {
    for (const std::int64_t width : {220, 40}) {
      const std::string suffix = "/" + std::to_string(width);
      benchmark::RegisterBenchmark(("plain_vs_fast/" + std::string(path.family) + "/plain" + suffix).c_str(),
                                   renderPlainRenderer, path.plain, width);
      benchmark::RegisterBenchmark(("plain_vs_fast/" + std::string(path.family) + "/fast" + suffix).c_str(),
                                   renderPlainRenderer, path.fast, width);
    }
  }
  for (const std::int64_t width : {220, 40}) {
    const std::string suffix = "/" + std::to_string(width);
    benchmark::RegisterBenchmark(("plain_vs_fast/ripples_sound/active/plain" + suffix).c_str(), renderSoundForm,
                                 ripplesSoundArt, width);
    benchmark::RegisterBenchmark(("plain_vs_fast/ripples_sound/active/fast" + suffix).c_str(), renderSoundForm,
                                 ripplesSoundArtFast, width);
  }
  benchmark::RegisterBenchmark("rotationArt/blend/220", rotationBlendFrame);
  benchmark::RegisterBenchmark("blendArt/220", blendOnly);
  benchmark::RegisterBenchmark("framesUntilNextAnimationKey/rotation", framesUntilNextKey, std::string(), 0.22);
  benchmark::RegisterBenchmark("framesUntilNextAnimationKey/rotation_slow_motion", framesUntilNextKey, std::string(),
                               0.001);
  benchmark::RegisterBenchmark("framesUntilNextAnimationKey/selected_slow_motion", framesUntilNextKey,
                               std::string("aurora"), 0.001);
  benchmark::RegisterBenchmark("terminalColumns/200_columns", columnsOfLongTitle);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
