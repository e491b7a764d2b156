// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "audio/snapshot.hpp"

namespace quorvex {

// The snapshot every sound preset draws from: the source's snapshot scaled by audio.motion and
// calmed (or the pinned frame's, below).
AudioSnapshot currentSoundSnapshot();
// What the source gives now, or the snapshot of the pinned frame.
AudioSnapshot rawSoundSnapshot();
// rawSoundSnapshot().Active, without copying a pinned snapshot: the dispatch asks it for every row.
bool rawSoundSnapshotActive();
// The pinned frame's calmed snapshot, or null when no frame is pinned on this thread.
const AudioSnapshot* pinnedSoundSnapshot() noexcept;

// Pins one instant of audio for everything drawn on this thread while it lives: the dispatch and
// every sound preset of a frame see the same snapshot, which is read and calmed once, not once
// per preset. The preview draws up to a screenful of sound presets in one frame.
class PinnedSoundFrame {
 public:
  explicit PinnedSoundFrame(const AudioSnapshot& raw);
  ~PinnedSoundFrame();
  PinnedSoundFrame(const PinnedSoundFrame&) = delete;
  PinnedSoundFrame& operator=(const PinnedSoundFrame&) = delete;

  const AudioSnapshot& raw() const noexcept { return raw_; }
  const AudioSnapshot& calm() const noexcept { return calm_; }

 private:
  AudioSnapshot raw_;
  AudioSnapshot calm_;
  const PinnedSoundFrame* outer_;
};

// True when nothing visible differs: same revision and the same two flags.
bool sameAudioVisual(const AudioSnapshot& a, const AudioSnapshot& b);

AudioSnapshot scaleAudioSnapshot(AudioSnapshot s, double factor);
AudioSnapshot calmSoundSnapshot(AudioSnapshot s);
double calmSoundEnergy(double x);
double calmSoundBandEnergy(double x);
double calmSoundTransient(double x);
// At most the newest onset of each region, oldest first, with calmed strengths; and their count.
std::pair<std::array<AudioOnset, kMaxSnapshotOnsets>, std::int64_t> calmSoundOnsets(const AudioSnapshot& s);

// The onset of `region` with the greatest ID, or nothing.
std::optional<AudioOnset> newestSoundOnset(const AudioSnapshot& s, AudioRegion region);
// How far an onset of `age` is through a visible life of `life`, in [0, 1); nothing while the
// onset is not yet visible (a negative age) or once its life is over.
inline std::optional<double> onsetLifeFraction(std::chrono::nanoseconds age, std::chrono::nanoseconds life) {
  if (age < std::chrono::nanoseconds::zero() || age >= life) return std::nullopt;
  return static_cast<double>(age.count()) / static_cast<double>(life.count());
}
// A stereo position or balance as art reads it: NaN or infinite counts as the centre, anything
// else is held to [-1, 1].
inline double stereoPosition(double value) noexcept {
  return std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0;
}
// 0..1: the newest general onset's strength, easing to 0 over 520 ms.
double soundBeatPulse(const AudioSnapshot& s);
// Linear interpolation between the bands around the fractional position p (clamped to 0..31).
// Inline: renderers ask for it once per column.
inline double interpolatedAudioBand(double p, std::span<const double, kAudioBandCount> bands) noexcept {
  const double position = std::isnan(p) ? 0 : std::clamp(p, 0.0, double(kAudioBandCount - 1));
  // Truncation is the floor here (position >= 0) and spares a library call per column.
  const int i = static_cast<int>(position);
  const int j = std::min(i + 1, kAudioBandCount - 1);
  return bands[i] + (position - i) * (bands[j] - bands[i]);
}

}  // namespace quorvex
