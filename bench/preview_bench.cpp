// SPDX-License-Identifier: MIT
// The preview's frame path: one content refresh redraws every preset on screen at 220 art
// columns (silent, so sound presets draw their plain forms, and with live-looking audio), a tick
// while music plays, warm and after the caches were taken by something else (as the live
// preview's ticks are), and the cost of a tick that changes nothing, which is most silent ticks.
#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/snapshot.hpp"
#include "audio/snapshot_source.hpp"
#include "catalog/builtin_presets.hpp"
#include "engine/registry.hpp"
#include "preview/model.hpp"
#include "preview/preset_names.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

constexpr std::int64_t kArtColumns = 220;

AudioSnapshot livelySnapshot(std::uint64_t revision) {
  AudioSnapshot snapshot;
  for (int band = 0; band < kAudioBandCount; ++band) snapshot.Bands[band] = 0.3 + 0.6 * std::abs(std::sin(band * 0.7));
  snapshot.Level = snapshot.Bass = snapshot.LowMid = snapshot.HighMid = snapshot.Treble = 0.6;
  snapshot.LeftLevel = snapshot.RightLevel = snapshot.Peak = 0.6;
  snapshot.SpectralFlux = 0.4;
  snapshot.Centroid = 0.5;
  snapshot.Balance = 0.2;
  snapshot.OnsetCount = 1;
  snapshot.Onsets[0] = AudioOnset{1, 1, std::chrono::milliseconds(100), 0.8, AudioRegion::general, 0.1};
  snapshot.CaptureAvailable = snapshot.Active = true;
  snapshot.Revision = revision;
  return snapshot;
}

// A model sized so that every renderer is asked for 220 columns.
PreviewModel wideModel() {
  registerBuiltinPresets();
  std::vector<std::string> names = previewPresetNames();
  std::int64_t labelColumns = 0;
  for (const std::string& name : names) labelColumns = std::max(labelColumns, terminalColumns(name));
  PreviewModel model = newPreviewModel(std::move(names), 25);
  model.Update(PreviewWindowSizeMsg{labelColumns + 2 + kArtColumns, 40});
  return model;
}

// Motion 1 moves the phase on every tick, so every tick is one content refresh.
void contentRefresh(benchmark::State& state, bool audible) {
  const RuntimeSettingsRestorer restoreSettings;
  const SoundSnapshotSource savedSource = soundSnapshotSource;
  settings.motion = 1.0;
  std::uint64_t revision = 1;
  if (audible)
    soundSnapshotSource = [&revision] { return livelySnapshot(revision); };
  else
    soundSnapshotSource = [] { return AudioSnapshot{}; };

  PreviewModel model = wideModel();
  if (model.layout().artColumns != kArtColumns) state.SkipWithError("art width is not 220");
  for (auto _ : state) {
    ++revision;
    benchmark::DoNotOptimize(model.Update(PreviewTickMsg{}));
  }
  state.counters["presets"] = static_cast<double>(model.names().size());
  soundSnapshotSource = savedSource;
}

// Ticks as the preview runs while music plays: the audio moves on at every tick, the phase at
// the default motion only at some, so mostly the sound presets' rows on screen are drawn again.
// With `evictMebibytes`, each tick first meets the caches as the live preview does: between two
// ticks it sleeps 40 ms while the terminal, the sound server and the capture run, so its first
// touch of each table, buffer and code page misses the caches and the TLB. Writing a buffer that
// large between ticks (outside the timed part) stands in for that: 8 MiB for the private caches,
// 64 MiB for the shared one as well.
void runMusicTicks(benchmark::State& state, std::size_t evictMebibytes) {
  const RuntimeSettingsRestorer restoreSettings;
  const SoundSnapshotSource savedSource = soundSnapshotSource;
  std::uint64_t revision = 1;
  soundSnapshotSource = [&revision] { return livelySnapshot(revision); };
  PreviewModel model = wideModel();
  std::vector<unsigned char> evictor(evictMebibytes << 20);
  for (auto _ : state) {
    if (!evictor.empty()) {
      state.PauseTiming();
      for (std::size_t i = 0; i < evictor.size(); i += 64) ++evictor[i];
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    ++revision;
    benchmark::DoNotOptimize(model.Update(PreviewTickMsg{}));
  }
  soundSnapshotSource = savedSource;
}

void musicTick(benchmark::State& state) { runMusicTicks(state, 0); }

// The iterations are few because each eviction takes milliseconds.
void musicTickAfterEviction(benchmark::State& state) { runMusicTicks(state, static_cast<std::size_t>(state.range(0))); }

// What a tick costs when neither the phase nor the audio moved, which is most ticks: the update
// and the program loop's check whether the view changed.
void idleTick(benchmark::State& state) {
  const RuntimeSettingsRestorer restoreSettings;
  const SoundSnapshotSource savedSource = soundSnapshotSource;
  settings.motion = 0.0;
  soundSnapshotSource = [] { return AudioSnapshot{}; };
  PreviewModel model = wideModel();
  const std::uint64_t shown = model.viewRevision();
  for (auto _ : state) {
    model.Update(PreviewTickMsg{});
    if (model.viewRevision() != shown) state.SkipWithError("an idle tick changed the view");
  }
  soundSnapshotSource = savedSource;
}

// The screen text of one frame, built once per refresh.
void view(benchmark::State& state) {
  const SoundSnapshotSource savedSource = soundSnapshotSource;
  soundSnapshotSource = [] { return AudioSnapshot{}; };
  const PreviewModel model = wideModel();
  for (auto _ : state) benchmark::DoNotOptimize(model.View());
  soundSnapshotSource = savedSource;
}

BENCHMARK_CAPTURE(contentRefresh, silent, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contentRefresh, audible, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(musicTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(musicTickAfterEviction)->Arg(8)->Arg(64)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(idleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(view)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvex

BENCHMARK_MAIN();
