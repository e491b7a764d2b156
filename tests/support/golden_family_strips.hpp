// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <span>

#include "audio/snapshot.hpp"
#include "engine/preset_family.hpp"
#include "engine/random.hpp"

// The rows that a family's independent model (tests/presets/models/<family>.py) prints into
// tests/presets/golden/<family>.inc: plain strips by seed, width and phase, and sound strips by
// seed, snapshot, width and frame.
namespace quorvex {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct GoldenPlainStrip {
  std::uint64_t seed;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

struct GoldenOnset {
  std::uint64_t id;
  std::int64_t ageNanos;
  double strength;
  int region;
  double position;
};

struct GoldenSnapshot {
  const char* name;
  bool active;
  double level, bass, lowMid, highMid, treble, centroid, balance;
  std::array<double, kAudioBandCount> bands;
  std::int64_t onsetCount;
  std::array<GoldenOnset, 3> onsets;
};

struct GoldenSoundStrip {
  std::uint64_t seed;
  std::size_t snapshot;  // index into the family's kGoldenSnapshots
  std::int64_t width;
  std::int64_t frame;
  const char* strip;
};

// The snapshot a golden row describes; the fields no model reads stay zero.
inline AudioSnapshot goldenSnapshot(const GoldenSnapshot& g) {
  AudioSnapshot s;
  s.Active = s.CaptureAvailable = g.active;
  s.Level = g.level;
  s.Bass = g.bass;
  s.LowMid = g.lowMid;
  s.HighMid = g.highMid;
  s.Treble = g.treble;
  s.Centroid = g.centroid;
  s.Balance = g.balance;
  s.Bands = g.bands;
  s.OnsetCount = g.onsetCount;
  for (std::int64_t i = 0; i < g.onsetCount; ++i) {
    const GoldenOnset& o = g.onsets[static_cast<std::size_t>(i)];
    AudioOnset& onset = s.Onsets[static_cast<std::size_t>(i)];
    onset.ID = o.id;
    onset.Sequence = 1;
    onset.Age = std::chrono::nanoseconds(o.ageNanos);
    onset.Strength = o.strength;
    onset.Region = static_cast<AudioRegion>(o.region);
    onset.Position = o.position;
  }
  return s;
}

// Every row drawn by the family's renderers with the row's seed must equal the model's strip.
// The caller's fixture puts the seed back.
inline void expectGoldenStrips(const PresetFamily& family, std::span<const GoldenPlainStrip> plain,
                               std::span<const GoldenSnapshot> snapshots, std::span<const GoldenSoundStrip> sound) {
  for (const GoldenPlainStrip& row : plain) {
    animationSeed = row.seed;
    EXPECT_EQ(family.plain(row.width, row.phase), row.strip)
        << family.name << " seed " << row.seed << " width " << row.width << " phase " << row.phase;
  }
  for (const GoldenSoundStrip& row : sound) {
    animationSeed = row.seed;
    const GoldenSnapshot& snapshot = snapshots[row.snapshot];
    EXPECT_EQ(family.sound(row.width, row.frame, goldenSnapshot(snapshot)), row.strip)
        << family.name << "_sound seed " << row.seed << " snapshot \"" << snapshot.name << "\" width " << row.width
        << " frame " << row.frame;
  }
}

}  // namespace quorvex
