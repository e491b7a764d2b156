// SPDX-License-Identifier: MIT
// Costs of the audio path: the analysis of captured sound and the per-frame snapshot the sound
// presets draw from.
//
//   build/bench/bench_audio_bench --benchmark_filter=Consume
//
// BM_ConsumeTenSeconds reports CPU time per ten seconds of 48 kHz stereo audio; the
// "cpu_ms_per_audio_second" counter is the figure to compare with the 1.5 ms budget.

#include <cmath>
#include <ctime>

#include <benchmark/benchmark.h>

#include "audio/meter.hpp"
#include "audio/snapshot.hpp"
#include "audio/snapshot_source.hpp"
#include "audio/sound_response.hpp"
#include "audio/synthetic_audio.hpp"
#include "catalog/builtin_presets.hpp"
#include "engine/registry.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

double processCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Music-like material: a bass line, a chord, a hi-hat of noise bursts every 250 ms.
std::vector<std::byte> musicLikeStream(std::int64_t seconds) {
  std::vector<testing::milliseconds> hats;
  for (std::int64_t ms = 0; ms < seconds * 1000; ms += 250) hats.push_back(testing::milliseconds(ms));
  const auto hat = testing::clicks(hats, testing::milliseconds(10), 0.3);
  const auto left = [hat](std::int64_t n) {
    const double t = double(n) / 48000;
    return 0.3 * std::sin(2 * std::numbers::pi * 55 * t) + 0.15 * std::sin(2 * std::numbers::pi * 440 * t) + hat(n);
  };
  const auto right = [hat](std::int64_t n) {
    const double t = double(n) / 48000;
    return 0.3 * std::sin(2 * std::numbers::pi * 55 * t) + 0.15 * std::sin(2 * std::numbers::pi * 660 * t) +
           hat(n + 100);
  };
  return testing::rawStream(left, right, seconds * 48000);
}

void BM_ConsumeTenSeconds(benchmark::State& state) {
  const std::vector<std::byte> stream = musicLikeStream(10);
  AudioMeter meter;
  AudioTime clock = AudioTime{} + 1h;
  const AudioTimeSource timeSource = [&clock] { return clock += AudioClock::duration(21333333); };
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing::MemoryStream input(stream);
    state.ResumeTiming();
    const double before = processCpuSeconds();
    benchmark::DoNotOptimize(meter.consume(input, timeSource));
    cpu += processCpuSeconds() - before;
  }
  state.counters["cpu_ms_per_audio_second"] = cpu * 1000 / (10.0 * double(state.iterations()));
}
BENCHMARK(BM_ConsumeTenSeconds)->Unit(benchmark::kMillisecond);

AudioSnapshot busySnapshot() {
  AudioSnapshot s;
  for (int i = 0; i < kAudioBandCount; ++i) s.Bands[i] = 0.02 * i;
  s.Level = 0.5;
  s.Bass = 0.4;
  s.Treble = 0.2;
  s.Centroid = 0.6;
  s.Balance = -0.3;
  s.SpectralFlux = 0.3;
  s.Peak = 0.7;
  for (int i = 0; i < kMaxSnapshotOnsets; ++i) {
    s.Onsets[i].ID = std::uint64_t(i) + 1;
    s.Onsets[i].Region = AudioRegion(i % 3);
    s.Onsets[i].Strength = 0.5;
  }
  s.OnsetCount = kMaxSnapshotOnsets;
  s.CaptureAvailable = s.Active = true;
  return s;
}

void BM_CurrentSoundSnapshotFixedSource(benchmark::State& state) {
  const SoundSnapshotSource saved = soundSnapshotSource;
  const AudioSnapshot fixed = busySnapshot();
  soundSnapshotSource = [fixed] { return fixed; };
  for (auto _ : state) benchmark::DoNotOptimize(currentSoundSnapshot());
  soundSnapshotSource = saved;
}
BENCHMARK(BM_CurrentSoundSnapshotFixedSource);

// Through the shared meter, as the daemon reads it: the shared lock, the copy with onset ages,
// the motion scaling and the calm response.
void BM_CurrentSoundSnapshotSharedMeter(benchmark::State& state) {
  const std::vector<std::byte> stream = musicLikeStream(2);
  testing::MemoryStream input(stream);
  // Stamped ahead of the real clock, so that the meter stays fresh for the whole run.
  AudioTime clock = AudioClock::now() + 1h;
  (void)sharedAudioMeter.consume(input, [&clock] { return clock += AudioClock::duration(21333333); });
  for (auto _ : state) benchmark::DoNotOptimize(currentSoundSnapshot());
  sharedAudioMeter.clear();
}
BENCHMARK(BM_CurrentSoundSnapshotSharedMeter);

// One frame of a registered sound preset at width 220, as the daemon draws it: the snapshot
// through the source, the calm response and the renderer. The snapshot is busy (loud bands, a
// fresh beat, high flux), so every step of the renderer runs.
void BM_SoundPresetFrame(benchmark::State& state, const char* name) {
  registerBuiltinPresets();
  const SoundSnapshotSource saved = soundSnapshotSource;
  AudioSnapshot busy = busySnapshot();
  busy.Onsets[kMaxSnapshotOnsets - 3].Strength = 1.0;
  soundSnapshotSource = [busy] { return busy; };
  const AnimationFunc& render = presetRegistry.at(name);
  std::int64_t frame = 0;
  for (auto _ : state) benchmark::DoNotOptimize(render(220, frame++));
  soundSnapshotSource = saved;
}
BENCHMARK_CAPTURE(BM_SoundPresetFrame, aurora_sound, "aurora_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, comet_sound, "comet_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, spectrum_sound, "spectrum_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, constellation_sound, "constellation_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, smileys_sound, "smileys_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, ripples_sound, "ripples_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, radar_sound, "radar_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, bloom_sound, "bloom_sound");
BENCHMARK_CAPTURE(BM_SoundPresetFrame, glitch_sound, "glitch_sound");

}  // namespace
}  // namespace quorvex

BENCHMARK_MAIN();
