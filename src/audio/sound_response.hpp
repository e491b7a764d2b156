#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "audio/snapshot.hpp"

namespace quorvex {

// The snapshot every sound preset draws from: the source's snapshot scaled by audio.motion and
// calmed.
AudioSnapshot currentSoundSnapshot();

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
// 0..1: the newest general onset's strength, easing to 0 over 520 ms.
double soundBeatPulse(const AudioSnapshot& s);
// Linear interpolation between the bands around the fractional position p (clamped to 0..31).
double interpolatedAudioBand(double p, std::span<const double, kAudioBandCount> bands);

}  // namespace quorvex
