// SPDX-License-Identifier: MIT
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/glitch.inc"

using namespace std::chrono_literals;

// The line, its marks and the corruption glyphs: the sound form draws from the same set.
const std::u32string kGlitchGlyphs = U"─┄╍╴╶╪╳░▒▓";
const std::u32string kWindow = U"╴╶╪╳░▒";

std::string glitchArt(std::int64_t width, std::int64_t phase) { return familyNamed("glitch").plain(width, phase); }
std::u32string glitchSound(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return decodeUtf8(familyNamed("glitch").sound(width, frame, s));
}
std::u32string plainCells(std::int64_t width, std::int64_t frame) {
  return decodeUtf8(fitted(glitchArt(width, frame), width));
}

AudioSnapshot withBassOnset(AudioSnapshot s, double strength, std::chrono::nanoseconds age, double position,
                            std::uint64_t id) {
  s = withGeneralOnset(s, strength, age, position);
  s.Onsets[0].Region = AudioRegion::bass;
  s.Onsets[0].ID = id;
  return s;
}

// The plain strip with the dash step of an amount of 0 (period 19) applied: what the sound form
// draws before its onsets when flux, level and treble are all 0.
std::u32string quietDashes(std::int64_t width, std::int64_t frame) {
  std::u32string cells = plainCells(width, frame);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if ((frame / 5 + static_cast<std::int64_t>(i)) % 19 == 0 && cells[i] == U'─') cells[i] = U'┄';
  }
  return cells;
}

using GlitchTest = SeededEngineTest;

TEST_F(GlitchTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kGlitchGolden); }

TEST_F(GlitchTest, WithoutBurstsOnlyTheDriftingBaseLineShows) {
  int quiet = 0;
  for (std::int64_t phase = 0; phase < 3000; ++phase) {
    const double p = static_cast<double>(phase);
    if (!organicEvents("glitch", 1, p, 33, 5, 13).empty() || !organicEvents("glitch", 2, p + 17, 57, 4, 9).empty()) {
      continue;
    }
    ++quiet;
    const std::u32string cells = decodeUtf8(glitchArt(120, phase));
    for (std::int64_t c = 0; c < 120; ++c) {
      const char32_t expected = (c + phase / 7) % 29 == 0 ? U'╍' : (c - phase / 11) % 17 == 0 ? U'┄' : U'─';
      ASSERT_EQ(cells[static_cast<std::size_t>(c)], expected) << "phase " << phase << " column " << c;
    }
  }
  EXPECT_GT(quiet, 100);
}

TEST_F(GlitchTest, OnlyGlitchGlyphsAppear) {
  for (std::int64_t phase = 0; phase < 5000; phase += 3) {
    for (const char32_t c : decodeUtf8(glitchArt(83, phase))) ASSERT_NE(kGlitchGlyphs.find(c), std::u32string::npos);
  }
}

using GlitchSoundTest = SoundPresetTest;

TEST_F(GlitchSoundTest, TheGlitchAmountSetsTheDashPeriod) {
  struct row {
    double flux;
    double level;
    std::int64_t period;  // max(19 − rnd(12 × amount), 5), with no window below 0.16
  };
  for (const row r : {row{0, 0, 19}, row{0, 0.8, 17}, row{0.1, 0, 18}, row{0.15, 0.2, 17}}) {
    AudioSnapshot s = activeSnapshot(0.5, r.level);
    s.SpectralFlux = r.flux;
    for (const std::int64_t frame : {0, 9, 400, 1000003}) {
      std::u32string expected = plainCells(100, frame);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if ((frame / 5 + static_cast<std::int64_t>(i)) % r.period == 0 && expected[i] == U'─') expected[i] = U'┄';
      }
      EXPECT_EQ(glitchSound(100, frame, s), expected) << r.flux << " " << r.level << " frame " << frame;
    }
  }
}

TEST_F(GlitchSoundTest, AtFullAmountTheWholeWindowIsCorrupted) {
  AudioSnapshot s = activeSnapshot(0.5, 1);
  s.SpectralFlux = 1;
  for (std::int64_t frame = 0; frame < 2000; frame += 37) {
    const std::u32string cells = glitchSound(220, frame, s);
    // Half-width rnd(10 × 1) = 10: the window spans 25 cells, fewer where an end cuts it, and
    // each of them shows its place in the window's cycle.
    std::int64_t longest = 0;
    std::int64_t run = 0;
    for (std::int64_t i = 0; i < 220; ++i) {
      const bool windowCell =
          cells[static_cast<std::size_t>(i)] == kWindow[static_cast<std::size_t>((i + frame / 7) % 6)];
      run = windowCell ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 13) << frame;
  }
}

TEST_F(GlitchSoundTest, ABassOnsetDisplacesABlockTowardItsSide) {
  const std::int64_t n = 101;
  struct row {
    double position;
    std::chrono::nanoseconds age;
    std::uint64_t id;
    std::int64_t centre;
    std::u32string block;  // columns centre − 4 .. centre + 4: half = rnd(5 × 0.6) + 1 = 4
  };
  // blocks[|k + id| mod 4] is taken of the signed sum: for id 1 and k = −3 that is |−2| = 2.
  const std::vector<row> rows{
      {0, 0ns, 1, 50, U"╳▓▒░▒▓╳░▒"},
      {0, 550ms, 1, 55, U"╳▓▒░▒▓╳░▒"},  // drifted right by trunc(0.1 × 101 × 0.5) = 5
      {-1, 550ms, 2, 5, U"▓▒░▒▓╳░▒▓"},  // base rnd(0.1 × 100) = 10, drifted left by 5
      {1, 550ms, 4, 95, U"░▒▓╳░▒▓╳░"},
      {std::numeric_limits<double>::quiet_NaN(), 550ms, 1, 55, U"╳▓▒░▒▓╳░▒"},  // NaN counts as 0
  };
  for (const row& r : rows) {
    for (const std::int64_t frame : {0, 1000003}) {
      std::u32string expected = quietDashes(n, frame);
      expected.replace(static_cast<std::size_t>(r.centre - 4), 9, r.block);
      EXPECT_EQ(glitchSound(n, frame, withBassOnset(activeSnapshot(), 0.6, r.age, r.position, r.id)), expected)
          << "position " << r.position << " age " << r.age.count();
    }
  }
  // At the end of its life, from the future, or of another region: no block.
  for (const auto age : {std::chrono::nanoseconds(1100ms), -1ns}) {
    EXPECT_EQ(glitchSound(n, 3, withBassOnset(activeSnapshot(), 0.6, age, 0, 1)), quietDashes(n, 3));
  }
  AudioSnapshot high = withBassOnset(activeSnapshot(), 0.6, 0ns, 0, 1);
  high.Onsets[0].Region = AudioRegion::high;
  EXPECT_EQ(glitchSound(n, 3, high), quietDashes(n, 3));
}

TEST_F(GlitchSoundTest, AGeneralOnsetBurstsAroundACross) {
  for (const std::int64_t n : {10, 61}) {
    for (const double position : {-1.0, 0.0, 0.5}) {
      const std::int64_t centre = std::lround((0.34 * position + 0.5) * static_cast<double>(n - 1));
      for (const double strength : {0.3, 0.95}) {
        for (const std::int64_t frame : {0, 21, 1000003}) {
          // At age 0 only the centre and its two neighbours can change, and the centre is ╳.
          const std::u32string quiet = quietDashes(n, frame);
          const std::u32string cells =
              glitchSound(n, frame, withGeneralOnset(activeSnapshot(), strength, 0ns, position));
          EXPECT_EQ(cells[static_cast<std::size_t>(centre)], U'╳');
          for (std::int64_t i = 0; i < n; ++i) {
            if (std::abs(i - centre) > 1) {
              EXPECT_EQ(cells[static_cast<std::size_t>(i)], quiet[static_cast<std::size_t>(i)]);
            }
          }
          // At 600 ms it reaches rnd(smoothstep(0.65) × spread) + 1 cells each side: 2 for n = 10, 5 for 61.
          const std::int64_t reach = n == 10 ? 2 : 5;
          const std::u32string later =
              glitchSound(n, frame, withGeneralOnset(activeSnapshot(), strength, 600ms, position));
          EXPECT_EQ(later[static_cast<std::size_t>(centre)], U'╳');
          for (std::int64_t i = 0; i < n; ++i) {
            if (std::abs(i - centre) > reach) {
              EXPECT_EQ(later[static_cast<std::size_t>(i)], quiet[static_cast<std::size_t>(i)]);
            }
          }
        }
      }
    }
  }
  // At 0.92 s the burst is over.
  EXPECT_EQ(glitchSound(61, 4, withGeneralOnset(activeSnapshot(), 0.95, 920ms, 0)), quietDashes(61, 4));
}

TEST_F(GlitchSoundTest, WildSnapshotsStayOnTheStripAndInTheGlyphSet) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double value : {1e12, -1e12, nan, inf, -inf}) {
    AudioSnapshot s = withBassOnset(activeSnapshot(0.5, value), value, 10ms, value, ~std::uint64_t{0});
    s.Onsets[1] = s.Onsets[0];
    s.Onsets[1].Region = AudioRegion::general;
    s.OnsetCount = 2;
    s.SpectralFlux = s.Treble = value;
    for (const std::int64_t width : {1, 7, 8, 40, 220}) {
      for (const std::int64_t frame : {0, 99, 1000000007}) {
        const std::u32string cells = glitchSound(width, frame, s);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(width)) << value;
        // A narrow frame is padded with spaces to the width.
        const std::u32string allowed = width < 8 ? kGlitchGlyphs + U" " : kGlitchGlyphs;
        for (const char32_t c : cells) ASSERT_NE(allowed.find(c), std::u32string::npos) << value;
      }
    }
  }
}

}  // namespace
}  // namespace quorvex
