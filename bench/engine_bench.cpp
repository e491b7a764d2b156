// The frame path of the animation engine: every registered renderer at a wide and a narrow
// width, every sound renderer with audible music, a cross-fade frame of the rotation, the
// frame-key look-ahead, and the column count of a long title. Renderers join automatically as
// they are registered.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "audio/snapshot.hpp"
#include "catalog/builtin_presets.hpp"
#include "engine/registry.hpp"
#include "common/numeric.hpp"
#include "engine/rotation.hpp"
#include "settings/settings.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

// Phases walk forward as they do while the daemon runs, so caches and branch predictors see
// changing pictures rather than one repeated call.
void renderPreset(benchmark::State& state, const animationFunc* render, std::int64_t width) {
  std::int64_t phase = 1000;
  for (auto _ : state) {
    std::string strip = (*render)(width, phase++);
    benchmark::DoNotOptimize(strip);
  }
}

// A sound renderer with loud music and a fresh beat: the registry's entries draw the plain
// sibling while nothing plays, so only this measures the audio path.
void renderSoundPreset(benchmark::State& state, SoundRenderer render, std::int64_t width) {
  audioSnapshot s;
  s.CaptureAvailable = s.Active = true;
  for (std::size_t band = 0; band < s.Bands.size(); ++band) s.Bands[band] = 0.45 + 0.4 * std::sin(0.7 * static_cast<double>(band));
  s.Level = s.Bass = s.LowMid = s.HighMid = s.Treble = s.Peak = s.SpectralFlux = 0.8;
  s.Centroid = 0.6;
  s.Balance = 0.2;
  s.Onsets[0] = {.ID = 1, .Sequence = 1, .Age = std::chrono::milliseconds(60), .Strength = 0.9, .Region = audioRegion::bass, .Position = -0.3};
  s.Onsets[1] = {.ID = 2, .Sequence = 1, .Age = std::chrono::milliseconds(120), .Strength = 0.95, .Region = audioRegion::general, .Position = 0.4};
  s.Onsets[2] = {.ID = 3, .Sequence = 1, .Age = std::chrono::milliseconds(30), .Strength = 0.8, .Region = audioRegion::high, .Position = 0.9};
  s.OnsetCount = 3;
  std::int64_t frame = 1000;
  for (auto _ : state) {
    std::string strip = render(width, frame++, s);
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
  constexpr std::string_view kPieces[] = {"v", "i", "m", " ", "—", " ", "r", "é", "s", "u", "m", "é", "文", "字", "🎵", " "};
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
    for (const std::int64_t width : {220, 40}) {
      benchmark::RegisterBenchmark(("render/" + name + "/" + std::to_string(width)).c_str(), renderPreset, &render,
                                   width);
    }
  }
  for (const PresetFamily* family : presetFamilies()) {
    if (family->sound == nullptr) continue;
    benchmark::RegisterBenchmark(("render/" + std::string(family->name) + "_sound/active/220").c_str(), renderSoundPreset,
                                 family->sound, std::int64_t{220});
  }
  benchmark::RegisterBenchmark("rotationArt/blend/220", rotationBlendFrame);
  benchmark::RegisterBenchmark("blendArt/220", blendOnly);
  benchmark::RegisterBenchmark("framesUntilNextAnimationKey/rotation", framesUntilNextKey, std::string(), 0.22);
  benchmark::RegisterBenchmark("framesUntilNextAnimationKey/rotation_slow_motion", framesUntilNextKey,
                               std::string(), 0.001);
  benchmark::RegisterBenchmark("framesUntilNextAnimationKey/selected_slow_motion", framesUntilNextKey,
                               std::string("aurora"), 0.001);
  benchmark::RegisterBenchmark("terminalColumns/200_columns", columnsOfLongTitle);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
