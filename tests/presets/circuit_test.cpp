// SPDX-License-Identifier: MIT
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

#include "presets/golden/circuit.inc"

// Plain board for one phase; the sound tests compare against it to tell audio changes from the
// board's own motion.
std::string circuitArt(std::int64_t width, std::int64_t phase) { return familyNamed("circuit").plain(width, phase); }
std::string circuitSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("circuit").sound(width, frame, s);
}

using CircuitTest = SeededEngineTest;
using CircuitSoundTest = SoundPresetTest;

TEST_F(CircuitTest, AgreesWithTheReferenceModelGlyphForGlyph) { golden::expectGoldenStrips(kCircuitGolden); }

// Finds the pulse columns first, then checks two cells on either side of each.
TEST_F(CircuitTest, PulsesAreSingleDotsWithFlickeringTilesBesideThem) {
  const GlyphSet& tiles = glyphs.circuitTiles;
  const auto isTile = [&](char32_t c) { return std::find(tiles.begin(), tiles.end(), c) != tiles.end(); };
  for (const std::int64_t n : {8, 9, 31, 220}) {
    for (std::int64_t phase = 0; phase < 3000; phase += 7) {
      const std::u32string strip = cells(circuitArt(n, phase));
      std::vector<std::int64_t> pulses;
      for (std::int64_t c = 0; c < n; ++c) {
        if (strip[static_cast<std::size_t>(c)] == U'●') pulses.push_back(c);
      }
      // Three pulses, fewer where two meet in one column.
      ASSERT_GE(pulses.size(), 1u);
      ASSERT_LE(pulses.size(), 3u);
      for (const std::int64_t pulse : pulses) {
        for (const std::int64_t d : {-2, -1, 1, 2}) {
          const std::int64_t c = pulse + d;
          if (c < 0 || c >= n) continue;  // a pulse at an edge flickers on one side only
          const char32_t beside = strip[static_cast<std::size_t>(c)];
          // Another pulse may lie within two columns, so ● is accepted beside a pulse as well as a
          // tile.
          ASSERT_TRUE(beside == U'●' || isTile(beside)) << "n " << n << " phase " << phase << " column " << c;
        }
      }
    }
  }
}

TEST_F(CircuitTest, AOneGlyphTileSetFillsEveryFlickeringCell) {
  // With a single tile the flicker has nothing to choose between, so the cells next to a pulse
  // become predictable.
  glyphs.circuitTiles = {U'x'};
  bool sawTile = false;
  for (std::int64_t phase = 0; phase < 2000; phase += 3) {
    const std::u32string strip = cells(circuitArt(60, phase));
    for (std::size_t c = 0; c < strip.size(); ++c) {
      if (strip[c] != U'●') continue;
      // For c = 0 the unsigned c - 1 wraps to the largest size_t, which the bounds check below
      // rejects just as it rejects c + 1 after the last column.
      for (const std::size_t beside : {c - 1, c + 1}) {
        if (beside < strip.size()) {
          ASSERT_TRUE(strip[beside] == U'x' || strip[beside] == U'●') << phase;
          sawTile = true;
        }
      }
    }
  }
  // Without this the test would pass even if no pulse with a neighbour was ever drawn.
  EXPECT_TRUE(sawTile);
}

TEST_F(CircuitTest, OnlyItsOwnGlyphs) {
  // The fixed glyphs only; the configured tiles are added next, so the list follows the settings
  // in force.
  std::u32string allowed = U"●╪═╍─┄";
  for (const char32_t tile : glyphs.circuitTiles) allowed += tile;
  for (const std::int64_t n : {8, 40, 220}) {
    for (std::int64_t phase = 0; phase < 5000; phase += 11) {
      for (const char32_t c : cells(circuitArt(n, phase))) ASSERT_NE(allowed.find(c), std::u32string::npos) << phase;
    }
  }
}

// Bands, level and treble all quiet: only what a test adds to the snapshot changes the board.
AudioSnapshot quietBoard() { return activeSnapshot(0, 0); }

// Works on its own copy of the snapshot and returns it with one bass onset appended, so calls can
// be nested around quietBoard(). It writes at index OnsetCount and then raises the count, so
// Onsets needs a free slot. The ID is the same for each onset; strength, age and position are what
// the tests vary.
AudioSnapshot withBassOnset(AudioSnapshot s, double strength, std::chrono::nanoseconds age, double position) {
  AudioOnset onset;
  onset.ID = 9;
  onset.Age = age;
  onset.Strength = strength;
  onset.Region = AudioRegion::bass;
  onset.Position = position;
  s.Onsets[static_cast<std::size_t>(s.OnsetCount++)] = onset;
  return s;
}

TEST_F(CircuitSoundTest, SilenceDrawsThePlainBoard) {
  // High bands and a fresh bass onset would alter an active board; here only Active = false holds
  // them back.
  AudioSnapshot quiet = withBassOnset(activeSnapshot(0.9, 0.02), 0.9, 0ms, 0);
  quiet.Active = false;
  for (const std::int64_t width : {1, 5, 8, 40, 220}) {
    for (const std::int64_t frame : {0, 13, 400}) {
      EXPECT_EQ(circuitSoundArt(width, frame, AudioSnapshot{}), fitted(circuitArt(width, frame), width));
      EXPECT_EQ(circuitSoundArt(width, frame, quiet), fitted(circuitArt(width, frame), width));
    }
  }
}

TEST_F(CircuitSoundTest, TraceLoadChangesOnlyTheListedGlyphs) {
  struct row {
    double band;
    std::map<char32_t, char32_t> changes;  // every other glyph stays
  };
  // Each step up in band keeps the earlier upgrades or strengthens them: ─ becomes ╍ at 0.4 and ═
  // at 0.6. ╾ and ╼ are not among the fixed glyphs of OnlyItsOwnGlyphs, so they can reach the
  // plain board only as tiles.
  const std::vector<row> rows{
      {0.2, {}},
      {0.4, {{U'─', U'╍'}}},
      {0.6, {{U'─', U'═'}, {U'╍', U'═'}, {U'┄', U'═'}}},
      {0.8, {{U'─', U'═'}, {U'╍', U'═'}, {U'┄', U'═'}, {U'╪', U'●'}, {U'╾', U'●'}, {U'╼', U'●'}}},
  };
  for (const row& r : rows) {
    std::map<char32_t, int> seen;
    for (std::int64_t frame = 0; frame < 1500; frame += 5) {
      const std::u32string plain = cells(circuitArt(90, frame));
      // Level 0 keeps the flow off the board, leaving the band as the only cause of a change.
      const std::u32string loaded = cells(circuitSoundArt(90, frame, activeSnapshot(r.band, 0)));
      for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto change = r.changes.find(plain[i]);
        ASSERT_EQ(loaded[i], change == r.changes.end() ? plain[i] : change->second)
            << "band " << r.band << " frame " << frame << " column " << i;
        // Counts the plain glyphs, not the loaded ones, so the check after the loop knows which
        // replacements were really exercised.
        ++seen[plain[i]];
      }
    }
    // A glyph that never appeared reads as 0 here and fails, since its mapping would otherwise
    // pass untested.
    for (const auto& [from, to] : r.changes) EXPECT_GT(seen[from], 0) << "no " << static_cast<std::uint32_t>(from);
  }
}

TEST_F(CircuitSoundTest, FlowFollowsTheLevel) {
  const std::int64_t n = 70;
  // The last frame is 396, by which the centre has drifted 0.18 × 396 = 71.28 columns, more than
  // the width of 70, so the wrap back to the left edge is covered too.
  for (std::int64_t frame = 0; frame < 400; frame += 9) {
    // The flow's centre starts at a column of its own this run and drifts right 0.18 a frame.
    const std::int64_t centre = static_cast<std::int64_t>(
        std::fmod(organicNoise("circuit_sound", 3, 0.41) * static_cast<double>(n) + 0.18 * static_cast<double>(frame),
                  static_cast<double>(n)));
    const std::u32string plain = cells(circuitArt(n, frame));
    AudioSnapshot quietLevel = quietBoard();
    quietLevel.Level = 0.11;
    EXPECT_EQ(cells(circuitSoundArt(n, frame, quietLevel)), plain) << "no flow below 0.12";

    // One value on each side of 0.42, the bass above which the centre cell turns into a dot.
    for (const double bass : {0.0, 0.5}) {
      AudioSnapshot loud = quietBoard();
      loud.Level = 1;  // with the mids at 0 the flow reaches E = 2 cells either side
      loud.Bass = bass;
      const std::u32string flowing = cells(circuitSoundArt(n, frame, loud));
      for (std::int64_t c = 0; c < n; ++c) {
        const std::int64_t k = c - centre;
        // The dot is decided before the ═ run, because the centre also satisfies abs(k) <= 2. The
        // distance does not wrap round the strip: with the centre at column 69 the flow covers 67
        // to 69, and columns 0 and 1 stay plain.
        const char32_t expected = k == 0 && bass > 0.42 ? U'●'
                                  : std::abs(k) <= 2    ? U'═'
                                                        : plain[static_cast<std::size_t>(c)];
        ASSERT_EQ(flowing[static_cast<std::size_t>(c)], expected) << "frame " << frame << " column " << c;
      }
    }
  }
}

TEST_F(CircuitSoundTest, BassCurrentRunsFromTheEdgeAwayFromTheSound) {
  const std::int64_t n = 40;
  // Frame 3 is used for every drawing in this test, so this one plain strip serves all rows.
  const std::u32string plain = cells(circuitArt(n, 3));
  struct row {
    double position;
    std::chrono::nanoseconds age;
    double strength;
    std::int64_t head;      // -1: no current
    std::u32string around;  // the cells head-2 .. head+2, '?' off the strip
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A position of 0 or more starts the current at column 0, a negative one at n - 1. Half way, 0.5
  // × 39 = 19.5 puts the head at column 20, and the mirrored run has it at 39 - 20 = 19. The
  // current lasts 1800ms, and at exactly that age it is gone.
  const std::vector<row> rows{
      {0.0, 0ms, 0.95, 0, U"??●═╍"},
      {0.7, 0ms, 0.95, 0, U"??●═╍"},
      {nan, 0ms, 0.95, 0, U"??●═╍"},  // an unreadable position is the centre
      {-std::numeric_limits<double>::infinity(), 0ms, 0.95, 0, U"??●═╍"},
      {-0.2, 0ms, 0.95, n - 1, U"╍═●??"},
      {0.0, 0ms, 0.5, 0, U"??══╍"},      // too faint for a dot: the head is ═ too
      {0.0, 900ms, 0.95, 20, U"╍═●═╍"},  // half way, eased: smoothstep(0.5) = 0.5
      {-1.0, 900ms, 0.95, 19, U"╍═●═╍"},
      {0.0, 1800ms, 0.95, -1, U""},
      {0.0, -1ns, 0.95, -1, U""},  // not yet
  };
  for (const row& r : rows) {
    const std::u32string drawn =
        cells(circuitSoundArt(n, 3, withBassOnset(quietBoard(), r.strength, r.age, r.position)));
    if (r.head < 0) {
      EXPECT_EQ(drawn, plain) << r.age.count();
      continue;
    }
    // Always five cells: with the head at column 0 the two to its left become '?', so a row at the
    // edge compares like any other.
    std::u32string around;
    for (std::int64_t c = r.head - 2; c <= r.head + 2; ++c)
      around += c < 0 || c >= n ? U'?' : drawn[static_cast<std::size_t>(c)];
    EXPECT_EQ(around, r.around) << "position " << r.position << " age " << r.age.count();
    for (std::int64_t c = 0; c < n; ++c) {
      // The current reaches no further than two cells from its head; everything beyond must be the
      // plain board.
      if (std::abs(c - r.head) > 2) {
        EXPECT_EQ(drawn[static_cast<std::size_t>(c)], plain[static_cast<std::size_t>(c)]) << c;
      }
    }
  }
}

TEST_F(CircuitSoundTest, SparksOnlyAtTheTapsAndOnlyWithLoudTreble) {
  AudioSnapshot treble = quietBoard();
  treble.Treble = 1;  // every 13 - 4 = 9 steps of frame / 6
  bool sparked = false;
  for (std::int64_t frame = 0; frame < 600; ++frame) {
    for (const std::int64_t n : {8, 9, 60, 220}) {
      const std::u32string strip = cells(circuitSoundArt(n, frame, treble));
      for (std::int64_t c = 0; c < n; ++c) {
        // Only sparks that were drawn are checked for place and time; the last line of the test
        // pins one that must appear.
        if (strip[static_cast<std::size_t>(c)] != U'✦') continue;
        sparked = true;
        // Taps are columns 8, 25, 42 and so on. For columns below 8 the remainder is negative and
        // not 0, so a spark there fails as well.
        ASSERT_EQ((c - 8) % 17, 0) << "spark off the taps at column " << c;
        // A step lasts six frames. Column 8 is due when frame / 6 is 1, frames 6 to 11, and again
        // nine steps, or 54 frames, later.
        ASSERT_EQ((c + frame / 6) % 9, 0) << "frame " << frame;
      }
    }
    // Same board with only the treble lowered: 0.54 must give no spark in any of the 600 frames,
    // even on the widest strip with its 13 taps.
    AudioSnapshot softer = treble;
    softer.Treble = 0.54;
    ASSERT_EQ(cells(circuitSoundArt(220, frame, softer)).find(U'✦'), std::u32string::npos);
  }
  EXPECT_TRUE(sparked);
  // Width 8 has no tap at all; width 9 has column 8.
  EXPECT_EQ(cells(circuitSoundArt(8, 6, treble)).find(U'✦'), std::u32string::npos);
  // Frame 6 is step 1, and 8 + 1 = 9 is a multiple of 9, so the tap in the last column has to
  // spark.
  EXPECT_EQ(cells(circuitSoundArt(9, 6, treble))[8], U'✦');
}

}  // namespace
}  // namespace quorvex
