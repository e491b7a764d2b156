#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace quorvex {

enum class audioRegion : std::uint8_t {
  general = 0,
  bass = 1,
  high = 2,
};

struct audioOnset {
  std::uint64_t ID = 0;
  std::uint64_t Sequence = 0;
  std::chrono::nanoseconds Age{0};
  double Strength = 0;
  audioRegion Region = audioRegion::general;
  double Position = 0;
};

inline constexpr int kAudioBandCount = 32;
inline constexpr int kMaxSnapshotOnsets = 8;

// A self-contained copy of the audio analysis at one instant; renderers pass it by value.
struct audioSnapshot {
  std::array<double, kAudioBandCount> Bands{};
  double Level = 0;
  double Bass = 0;
  double LowMid = 0;
  double HighMid = 0;
  double Treble = 0;
  double Centroid = 0;
  double LeftLevel = 0;
  double RightLevel = 0;
  double Balance = 0;
  double SpectralFlux = 0;
  double Peak = 0;
  std::array<audioOnset, kMaxSnapshotOnsets> Onsets{};
  std::int64_t OnsetCount = 0;
  bool CaptureAvailable = false;
  bool Active = false;
  std::uint64_t Revision = 0;
};

// Every reader of audio goes through this, so tests can substitute a fixed snapshot. At process
// start it reads the shared audio meter; with no capture running that gives the all-zero
// snapshot.
using SoundSnapshotSource = std::function<audioSnapshot()>;
extern SoundSnapshotSource soundSnapshotSource;

// The snapshot every sound preset draws from: the source's snapshot scaled by audio.motion and
// calmed.
audioSnapshot currentSoundSnapshot();

// True when nothing visible differs: same revision and the same two flags.
bool sameAudioVisual(const audioSnapshot& a, const audioSnapshot& b);

audioSnapshot scaleAudioSnapshot(audioSnapshot s, double factor);
audioSnapshot calmSoundSnapshot(audioSnapshot s);
double calmSoundEnergy(double x);
double calmSoundBandEnergy(double x);
double calmSoundTransient(double x);
// At most the newest onset of each region, oldest first, with calmed strengths; and their count.
std::pair<std::array<audioOnset, kMaxSnapshotOnsets>, std::int64_t> calmSoundOnsets(const audioSnapshot& s);

// The onset of `region` with the greatest ID, or nothing.
std::optional<audioOnset> newestSoundOnset(const audioSnapshot& s, audioRegion region);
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
double soundBeatPulse(const audioSnapshot& s);
// Linear interpolation between the bands around the fractional position p (clamped to 0..31).
double interpolatedAudioBand(double p, std::span<const double, kAudioBandCount> bands);

}  // namespace quorvex
