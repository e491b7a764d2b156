// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include <gtest/gtest.h>

#include "audio/snapshot.hpp"
#include "engine/preset_family.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"
#include "support/preset_families.hpp"

// The golden tables that the independent models of the presets (tests/presets/models/*.py, through
// golden_table.py) print, and the check that a family draws every strip of them glyph for glyph.
// Every table of every family has these types: they all end up in one test binary, where two
// different types of the same name would be an ODR violation that scrambles the rows.
namespace quorvex::golden {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// A plain strip at an animation seed and a cap on the art width (max_art_columns).
struct PlainStrip {
  std::uint64_t seed;
  std::int64_t maxArtColumns;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

struct Onset {
  std::uint64_t id;
  std::uint64_t sequence;
  std::int64_t ageNanos;
  double strength;
  int region;
  double position;
};

// The snapshot fields the sound presets read, as the model wrote them: the renderers get them
// without the calm response. Onsets past the written ones are zero, as in a real snapshot, and
// the count may disagree with them on purpose.
struct Snapshot {
  const char* label;
  bool active;
  bool captureAvailable;
  std::array<double, kAudioBandCount> bands;
  double level;
  double bass;
  double lowMid;
  double highMid;
  double treble;
  double centroid;
  double balance;
  double spectralFlux;
  double peak;
  std::int64_t onsetCount;
  std::array<Onset, kMaxSnapshotOnsets> onsets;
};

// A sound strip for the snapshot at index `snapshot` of the table's snapshots.
struct SoundStrip {
  std::uint64_t seed;
  std::size_t snapshot;
  std::int64_t maxArtColumns;
  std::int64_t width;
  std::int64_t frame;
  const char* strip;
};

// One family's golden table; a family without a sound form has no snapshots and no sound strips.
struct Table {
  const char* family;
  std::span<const PlainStrip> plain;
  std::span<const Snapshot> snapshots;
  std::span<const SoundStrip> sound;
};

inline AudioSnapshot toAudioSnapshot(const Snapshot& model) {
  AudioSnapshot s;
  s.Bands = model.bands;
  s.Level = model.level;
  s.Bass = model.bass;
  s.LowMid = model.lowMid;
  s.HighMid = model.highMid;
  s.Treble = model.treble;
  s.Centroid = model.centroid;
  s.Balance = model.balance;
  s.SpectralFlux = model.spectralFlux;
  s.Peak = model.peak;
  s.OnsetCount = model.onsetCount;
  for (std::size_t i = 0; i < model.onsets.size(); ++i) {
    const Onset& o = model.onsets[i];
    s.Onsets[i] = {.ID = o.id,
                   .Sequence = o.sequence,
                   .Age = std::chrono::nanoseconds(o.ageNanos),
                   .Strength = o.strength,
                   .Region = static_cast<AudioRegion>(o.region),
                   .Position = o.position};
  }
  s.CaptureAvailable = model.captureAvailable;
  s.Active = model.active;
  return s;
}

// Every strip of the table drawn again by the family's row, at the strip's seed and cap; the seed
// and the settings are put back afterwards.
inline void expectGoldenStrips(const Table& table) {
  const PresetFamily& family = familyNamed(table.family);
  const RuntimeSettingsRestorer restoreSettings;
  const EngineStateRestorer restoreSeed;
  ASSERT_FALSE(table.plain.empty()) << family.name;
  for (const PlainStrip& row : table.plain) {
    animationSeed = row.seed;
    settings.maxArtColumns = row.maxArtColumns;
    EXPECT_EQ(family.plain(row.width, row.phase), row.strip)
        << family.name << " seed " << row.seed << " cap " << row.maxArtColumns << " width " << row.width << " phase "
        << row.phase;
  }
  if (!table.sound.empty()) {
    ASSERT_NE(family.sound, nullptr) << family.name;
  }
  for (const SoundStrip& row : table.sound) {
    ASSERT_LT(row.snapshot, table.snapshots.size()) << family.name;
    const Snapshot& snapshot = table.snapshots[row.snapshot];
    animationSeed = row.seed;
    settings.maxArtColumns = row.maxArtColumns;
    EXPECT_EQ(family.sound(row.width, row.frame, toAudioSnapshot(snapshot)), row.strip)
        << family.name << "_sound seed " << row.seed << " snapshot " << row.snapshot << " \"" << snapshot.label
        << "\" cap " << row.maxArtColumns << " width " << row.width << " frame " << row.frame;
  }
}

}  // namespace quorvex::golden
