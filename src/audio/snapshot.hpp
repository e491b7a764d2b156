// SPDX-License-Identifier: MIT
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

// Plain values that carry one instant of audio analysis to the code that scales, calms and draws
// it. An onset names its region, and calmSoundOnsets uses the region's number as an index into
// three slots, so a further region needs a further slot there.
enum class AudioRegion : std::uint8_t {
  general = 0,
  bass = 1,
  high = 2,
};

struct AudioOnset {
  std::uint64_t ID = 0;
  std::uint64_t Sequence = 0;
  std::chrono::nanoseconds Age{0};
  double Strength = 0;
  AudioRegion Region = AudioRegion::general;
  double Position = 0;
};

inline constexpr int kAudioBandCount = 32;
inline constexpr int kMaxSnapshotOnsets = 8;

// A self-contained copy of the audio analysis at one instant; renderers pass it by value.
struct AudioSnapshot {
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
  std::array<AudioOnset, kMaxSnapshotOnsets> Onsets{};
  // Only the first OnsetCount entries of Onsets are read; sound_response.cpp clamps the number to
  // 0..8 before looping.
  std::int64_t OnsetCount = 0;
  bool CaptureAvailable = false;
  bool Active = false;
  std::uint64_t Revision = 0;
};

}  // namespace quorvex
