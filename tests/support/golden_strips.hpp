// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "audio/snapshot.hpp"
#include "engine/preset_family.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"

// The strips that the independent per-family models (tests/presets/models) print into
// tests/presets/golden/<family>.inc, and the checks that a family draws every one of them glyph for
// glyph.
namespace quorvex {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// A plain strip at an animation seed and a cap on the art width.
struct GoldenStrip {
  std::uint64_t seed;
  std::int64_t maxArtColumns;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

struct GoldenOnset {
  std::uint64_t id;
  std::uint64_t sequence;
  std::int64_t ageNanos;
  double strength;
  int region;
  double position;
};

// The snapshot fields the sound presets read, as the model wrote them (no calm response).
struct GoldenSnapshot {
  const char* label;
  bool active;
  std::array<double, kAudioBandCount> bands;
  double level;
  double bass;
  double lowMid;
  double highMid;
  double treble;
  double centroid;
  double balance;
  std::int64_t onsetCount;
  std::array<GoldenOnset, kMaxSnapshotOnsets> onsets;
};

// A sound strip for the snapshot at index `snapshot` of the model's list.
struct GoldenSoundStrip {
  std::size_t snapshot;
  std::uint64_t seed;
  std::int64_t width;
  std::int64_t frame;
  const char* strip;
};

inline AudioSnapshot toAudioSnapshot(const GoldenSnapshot& golden) {
  AudioSnapshot s;
  s.Bands = golden.bands;
  s.Level = golden.level;
  s.Bass = golden.bass;
  s.LowMid = golden.lowMid;
  s.HighMid = golden.highMid;
  s.Treble = golden.treble;
  s.Centroid = golden.centroid;
  s.Balance = golden.balance;
  s.CaptureAvailable = golden.active;
  s.Active = golden.active;
  s.OnsetCount = golden.onsetCount;
  for (std::size_t i = 0; i < golden.onsets.size(); ++i) {
    const GoldenOnset& o = golden.onsets[i];
    s.Onsets[i] = {.ID = o.id,
                   .Sequence = o.sequence,
                   .Age = std::chrono::nanoseconds(o.ageNanos),
                   .Strength = o.strength,
                   .Region = static_cast<AudioRegion>(o.region),
                   .Position = o.position};
  }
  return s;
}

// Callers restore the seed and the settings (SeededEngineTest does).
inline void expectGoldenPlainStrips(const PresetFamily& family, std::span<const GoldenStrip> strips) {
  for (const GoldenStrip& golden : strips) {
    animationSeed = golden.seed;
    settings.maxArtColumns = golden.maxArtColumns;
    EXPECT_EQ(family.plain(golden.width, golden.phase), golden.strip)
        << family.name << " seed " << golden.seed << " cap " << golden.maxArtColumns << " width " << golden.width
        << " phase " << golden.phase;
  }
}

inline void expectGoldenSoundStrips(const PresetFamily& family, std::span<const GoldenSnapshot> snapshots,
                                    std::span<const GoldenSoundStrip> strips) {
  ASSERT_NE(family.sound, nullptr) << family.name;
  for (const GoldenSoundStrip& golden : strips) {
    ASSERT_LT(golden.snapshot, snapshots.size());
    animationSeed = golden.seed;
    const GoldenSnapshot& snapshot = snapshots[golden.snapshot];
    EXPECT_EQ(family.sound(golden.width, golden.frame, toAudioSnapshot(snapshot)), golden.strip)
        << family.name << "_sound, snapshot \"" << snapshot.label << "\", seed " << golden.seed << " width "
        << golden.width << " frame " << golden.frame;
  }
}

}  // namespace quorvex
