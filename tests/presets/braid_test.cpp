// SPDX-License-Identifier: MIT
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

#include "presets/golden/braid.inc"

// Plain braid for one phase, found through the family registry by name. The sound tests below use
// it as the baseline that audio may change.
std::string braidArt(std::int64_t width, std::int64_t phase) { return familyNamed("braid").plain(width, phase); }
std::string braidSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("braid").sound(width, frame, s);
}

using BraidTest = SeededEngineTest;
using BraidSoundTest = SoundPresetTest;

TEST_F(BraidTest, AgreesWithTheReferenceModelGlyphForGlyph) { golden::expectGoldenStrips(kBraidGolden); }

// The step of 13 samples many phases at three widths. A stray glyph stops the test at once, and
// the distinct glyphs met are collected so that a braid which never draws one of its diagonals
// fails too.
TEST_F(BraidTest, DrawsOnlyTheThreeDiagonals) {
  std::u32string seen;
  for (const std::int64_t n : {8, 13, 220}) {
    for (std::int64_t phase = 0; phase < 6000; phase += 13) {
      for (const char32_t c : cells(braidArt(n, phase))) {
        ASSERT_NE(std::u32string_view(U"╳╱╲").find(c), std::u32string_view::npos) << phase;
        // A glyph is added only on first sight, so the final size counts distinct glyphs rather
        // than cells.
        if (seen.find(c) == std::u32string::npos) seen += c;
      }
    }
  }
  EXPECT_EQ(seen.size(), 3u) << "every diagonal shows up";
}

TEST_F(BraidSoundTest, SilenceDrawsThePlainBraid) {
  // Loud bands, full bass and treble and a fresh strong beat, but Active is false: that flag alone
  // has to keep all of them off the strip.
  AudioSnapshot quiet = withGeneralOnset(activeSnapshot(0.9, 0.02), 0.95, 0ms, 0);
  quiet.Bass = quiet.Treble = 1;
  quiet.Active = false;
  for (const std::int64_t width : {1, 5, 8, 40, 220}) {
    for (const std::int64_t frame : {0, 13, 400}) {
      EXPECT_EQ(braidSoundArt(width, frame, AudioSnapshot{}), fitted(braidArt(width, frame), width));
      EXPECT_EQ(braidSoundArt(width, frame, quiet), fitted(braidArt(width, frame), width));
    }
  }
}

// Rebuilds each cell of the sound strip from the plain strip at the same frame, so the test fixes
// both where glyphs change and that the rest stay.
TEST_F(BraidSoundTest, BassKnotsAndMidCrossings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    double bass;
    double mid;
    std::int64_t knotEvery;  // 0: no knots
    std::int64_t crossEvery;
  };
  const std::vector<row> rows{
      {1.0, 0.0, 15, 18},
      {0.5, 1.0, 19, 7},  // 18 - 12 = 6 is held at 7
      {0.4, 0.5, 0, 12},  // bass at or below 0.42 ties no knots
      {nan, nan, 0, 18},  // unreadable energies count as silence
  };
  for (const row& r : rows) {
    AudioSnapshot s = activeSnapshot();
    s.Bass = r.bass;
    // Both mid bands get the same value, so one number per row stands for the pair.
    s.LowMid = s.HighMid = r.mid;
    for (std::int64_t frame = 0; frame < 700; frame += 9) {
      const std::u32string plain = cells(braidArt(80, frame));
      const std::u32string knotted = cells(braidSoundArt(80, frame, s));
      for (std::int64_t i = 0; i < 80; ++i) {
        const char32_t was = plain[static_cast<std::size_t>(i)];
        // A strand is a ╱ or ╲ cell; the plain braid's own crossings are the ╳ cells.
        const bool strand = was != U'╳';
        char32_t expected = was;
        // With knots on, each plain crossing becomes ╬, and so does a strand cell on the moving
        // grid. Integer division shifts that grid one column left every 13 frames: at frame 27
        // with a spacing of 15, 27 / 13 = 2, so column 13 is knotted. Knots are tested before
        // crossings, so a cell due for both shows ╬.
        if (r.knotEvery > 0 && (!strand || (i + frame / 13) % r.knotEvery == 0)) {
          expected = U'╬';
        } else if (strand && (i + frame / 11) % r.crossEvery == 0) {
          // Extra crossings ride a grid of their own that steps every 11 frames: at frame 27 with
          // a spacing of 18, column 16 is crossed.
          expected = U'╳';
        }
        ASSERT_EQ(knotted[static_cast<std::size_t>(i)], expected)
            << "bass " << r.bass << " frame " << frame << " cell " << i;
      }
    }
  }
}

TEST_F(BraidSoundTest, AStrongBeatTiesACrossingAtItsStereoPosition) {
  // An odd width gives position 0 an exact middle column, 20.
  const std::int64_t n = 41;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    double strength;
    std::chrono::nanoseconds age;
    double position;
    std::int64_t centre;  // -1: no knot
    std::u32string knot;  // centred on `centre`
  };
  // Positions -1 and 1 land 16 columns either side of the middle, at 4 and 36, so a whole knot
  // still fits on the strip. The rows also pin the limits: 0.58 ties a knot and 0.57 does not,
  // 1199ms still shows and 1200ms does not.
  const std::vector<row> rows{
      {0.95, 0ms, 0.0, 20, U"╱╱╱╳╲╲╲"},  // h = 2
      {0.95, 1199ms, 1.0, 36, U"╱╱╱╳╲╲╲"}, {0.95, 0ms, -1.0, 4, U"╱╱╱╳╲╲╲"},
      {0.95, 0ms, nan, 20, U"╱╱╱╳╲╲╲"},    {0.58, 0ms, 0.0, 20, U"╱╱╳╲╲"},  // h = 1
      {0.57, 0ms, 0.0, -1, U""},           {0.45, 0ms, 0.0, -1, U""},       // the weakest calm beat never knots
      {0.95, 1200ms, 0.0, -1, U""},        {0.95, -1ns, 0.0, -1, U""},
  };
  for (const std::int64_t frame : {0, 200}) {
    const std::u32string without = cells(braidSoundArt(n, frame, activeSnapshot()));
    for (const row& r : rows) {
      const std::u32string with =
          cells(braidSoundArt(n, frame, withGeneralOnset(activeSnapshot(), r.strength, r.age, r.position)));
      if (r.centre < 0) {
        EXPECT_EQ(with, without) << r.strength << " " << r.age.count();
        continue;
      }
      // Seven glyphs give 7 / 2 = 3, so a knot centred on 20 is read from columns 17 to 23.
      const auto half = static_cast<std::int64_t>(r.knot.size() / 2);
      EXPECT_EQ(with.substr(static_cast<std::size_t>(r.centre - half), r.knot.size()), r.knot) << r.strength;
      for (std::int64_t i = 0; i < n; ++i) {
        // Cells beyond the knot must match the strip drawn without the beat.
        if (std::abs(i - r.centre) > half) {
          EXPECT_EQ(with[static_cast<std::size_t>(i)], without[static_cast<std::size_t>(i)]) << i;
        }
      }
    }
  }
  // A strength far beyond any calm value ties the whole strip, and costs no more.
  const std::u32string whole = cells(braidSoundArt(n, 0, withGeneralOnset(activeSnapshot(), 1e12, 0ms, 0)));
  // The knot is clipped to the strip: 20 cells left of column 20, the crossing, and 20 to its
  // right make up all 41.
  EXPECT_EQ(whole, std::u32string(20, U'╱') + U"╳" + std::u32string(20, U'╲'));
}

TEST_F(BraidSoundTest, TrebleSendsAStarAlongTheBalance) {
  const std::int64_t n = 41;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    double treble;
    double balance;
    std::int64_t frame;
    std::int64_t star;  // -1: none
  };
  // A negative balance mirrors the run: at frame 100 the star is at column 16 from the left, or at
  // 40 - 16 = 24 from the right. A NaN or infinite balance runs from the left like 0, and a NaN
  // treble draws no star.
  const std::vector<row> rows{
      {0.34, 0.0, 0, 0},
      {0.34, 0.0, 100, 16},
      {0.9, 0.0, 7, 1},
      {0.9, -0.5, 0, n - 1},
      {0.9, -0.5, 100, n - 17},
      {0.9, nan, 100, 16},
      {0.9, -std::numeric_limits<double>::infinity(), 100, 16},
      {0.33, 0.0, 100, -1},
      {nan, 0.0, 100, -1},
  };
  for (const row& r : rows) {
    AudioSnapshot s = activeSnapshot();
    s.Treble = r.treble;
    s.Balance = r.balance;
    const std::u32string drawn = cells(braidSoundArt(n, r.frame, s));
    const std::u32string plain = cells(braidSoundArt(n, r.frame, activeSnapshot()));
    for (std::int64_t i = 0; i < n; ++i) {
      // A star of -1 matches no column, so those rows demand an unchanged strip.
      const char32_t expected = i == r.star ? U'✦' : plain[static_cast<std::size_t>(i)];
      EXPECT_EQ(drawn[static_cast<std::size_t>(i)], expected)
          << "treble " << r.treble << " frame " << r.frame << " cell " << i;
    }
  }
}

}  // namespace
}  // namespace quorvex
