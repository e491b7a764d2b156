// SPDX-License-Identifier: MIT
#include "presets/aurora.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/aurora.inc"

using namespace std::chrono_literals;

std::string auroraSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("aurora").sound(width, frame, s);
}

using AuroraTest = SeededEngineTest;
using AuroraSoundTest = SoundPresetTest;

// The sweep draws what the steps draw, glyph for glyph.
TEST_F(AuroraTest, TheSweepDrawsWhatTheStepsDraw) {
  EXPECT_EQ(expectFastPathDrawsTheSteps(auroraArtFast, auroraArt), 3 * 11 * 800);
}

TEST_F(AuroraSoundTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kAuroraGolden); }

TEST_F(AuroraTest, AuroraColumnLevelStaysInRangeAndNegativeDriftDropsTheCurtain) {
  for (std::int64_t column = -14; column < 220; column += 3) {  // negative columns wrap their streams
    for (std::int64_t phase = 0; phase < 5000; phase += 97) {
      for (const double drift : {-3.5, -0.7, 0.0, 0.4, 2.2, 1e6}) {
        const double level = auroraColumnLevel(column, phase, drift);
        ASSERT_GE(level, 0.0);
        ASSERT_LE(level, 1.0);
      }
      // A sum below zero keeps its sign through the remainder: the curtain term is 0, leaving at
      // most 0.12 + 0.16 + 0.08.
      const double dark = auroraColumnLevel(column, phase, -1.0 - 1e-9);
      EXPECT_GE(dark, 0.12);
      EXPECT_LE(dark, 0.36 + 1e-12);
    }
  }
}

TEST_F(AuroraSoundTest, AuroraSoundBarsFollowTheBands) {
  const GlyphSet& bars = glyphs.auroraBars;
  // Silence on every band: at most the shimmer's 0.045, the lowest bar everywhere.
  EXPECT_EQ(cells(auroraSoundArt(60, 9, activeSnapshot(0, 0))), std::u32string(60, bars.front()));
  // Every band full: at least 0.92 - 0.135, the top two bars.
  for (const char32_t c : cells(auroraSoundArt(60, 9, activeSnapshot(1, 0)))) {
    EXPECT_TRUE(c == bars[6] || c == bars[7]);
  }
  // One column uses g = 0: band 0, the bass, drives it.
  AudioSnapshot bass = activeSnapshot();
  bass.Bands[0] = 1;
  AudioSnapshot treble = activeSnapshot();
  treble.Bands[31] = 1;
  for (const std::int64_t frame : {0, 40, 333}) {
    const char32_t low = cells(auroraSoundArt(1, frame, bass))[0];
    EXPECT_TRUE(low == bars[6] || low == bars[7]);
    EXPECT_EQ(cells(auroraSoundArt(1, frame, treble))[0], bars.front());
    // Bass on the left, treble on the right.
    const std::u32string wide = cells(auroraSoundArt(80, frame, treble));
    EXPECT_EQ(wide.front(), bars.front());
    EXPECT_TRUE(wide.back() == bars[6] || wide.back() == bars[7]);
  }
}

TEST_F(AuroraSoundTest, AuroraSoundBeatGlowSitsAtTheOnsetsStereoPosition) {
  const AudioSnapshot plain = activeSnapshot(0.35, 0);
  struct row {
    double position;
    std::int64_t glowColumn;
  };
  const std::int64_t n = 100;
  for (const row r : {row{1.0, n - 1}, row{-1.0, 0}, row{0.0, 50}}) {
    const AudioSnapshot beat = withGeneralOnset(plain, 0.95, 0ns, r.position);
    const std::u32string without = cells(auroraSoundArt(n, 12, plain));
    const std::u32string with = cells(auroraSoundArt(n, 12, beat));
    const GlyphSet& bars = glyphs.auroraBars;
    const auto levelOf = [&](char32_t c) { return std::find(bars.begin(), bars.end(), c) - bars.begin(); };
    int raised = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      EXPECT_GE(levelOf(with[i]), levelOf(without[i]));
      if (with[i] != without[i]) {
        ++raised;
        // exp(-(d / 4.5)^2) * 0.19 is below 1e-8 from 20 columns on.
        EXPECT_LE(std::abs(i - r.glowColumn), 20) << "glow far from its centre at column " << i;
      }
    }
    EXPECT_GT(raised, 0) << r.position;
    // 420 ms after the onset the glow is gone.
    EXPECT_EQ(auroraSoundArt(n, 12, withGeneralOnset(plain, 0.95, 420ms, r.position)), auroraSoundArt(n, 12, plain));
  }
}

}  // namespace
}  // namespace quorvex
