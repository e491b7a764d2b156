// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "audio/snapshot.hpp"
#include "engine/preset_family.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"

// The rows that the per-family reference models (tests/presets/models/*.py) print into
// tests/presets/golden/<family>.inc, which a family's test includes after this header.
namespace quorvex::golden {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The width the golden strips were drawn with, so that widths beyond the default cap are drawn too.
inline constexpr std::int64_t kMaxColumns = 300;

struct GoldenPlainRow {
  std::uint64_t seed;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

struct GoldenOnset {
  std::uint64_t id;
  std::uint64_t sequence;
  std::int64_t ageNanoseconds;
  double strength;
  int region;
  double position;
};

// The fields of a snapshot that the models vary; the rest stay zero.
struct GoldenSnapshot {
  bool active;
  double level;
  double bass;
  double lowMid;
  double highMid;
  double treble;
  std::int64_t onsetCount;
  std::array<GoldenOnset, kMaxSnapshotOnsets> onsets;
};

struct GoldenSoundRow {
  std::uint64_t seed;
  std::int64_t width;
  std::int64_t frame;
  std::size_t snapshot;
  const char* strip;
};

inline AudioSnapshot toSnapshot(const GoldenSnapshot& g) {
  AudioSnapshot s;
  s.Active = s.CaptureAvailable = g.active;
  s.Level = g.level;
  s.Bass = g.bass;
  s.LowMid = g.lowMid;
  s.HighMid = g.highMid;
  s.Treble = g.treble;
  s.OnsetCount = g.onsetCount;
  for (std::size_t i = 0; i < g.onsets.size(); ++i) {
    const GoldenOnset& o = g.onsets[i];
    s.Onsets[i] = {o.id,
                   o.sequence,
                   std::chrono::nanoseconds(o.ageNanoseconds),
                   o.strength,
                   static_cast<AudioRegion>(o.region),
                   o.position};
  }
  return s;
}

// Every row drawn again, with the row's seed and the models' width limit; the caller restores both.
inline void expectPlainRowsAgree(std::span<const GoldenPlainRow> rows, PlainRenderer render) {
  settings.maxArtColumns = kMaxColumns;
  for (const GoldenPlainRow& row : rows) {
    animationSeed = row.seed;
    EXPECT_EQ(render(row.width, row.phase), row.strip)
        << "seed " << row.seed << " width " << row.width << " phase " << row.phase;
  }
}

inline void expectSoundRowsAgree(std::span<const GoldenSoundRow> rows, std::span<const GoldenSnapshot> snapshots,
                                 SoundRenderer render) {
  settings.maxArtColumns = kMaxColumns;
  for (const GoldenSoundRow& row : rows) {
    animationSeed = row.seed;
    EXPECT_EQ(render(row.width, row.frame, toSnapshot(snapshots[row.snapshot])), row.strip)
        << "seed " << row.seed << " width " << row.width << " frame " << row.frame << " snapshot " << row.snapshot;
  }
}

}  // namespace quorvex::golden
