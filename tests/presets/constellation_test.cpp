// SPDX-License-Identifier: MIT
#include "presets/constellation.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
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

#include "presets/golden/constellation.inc"

using namespace std::chrono_literals;

std::string drawnConstellation(std::int64_t width, std::int64_t phase) {
  return familyNamed("constellation").plain(width, phase);
}
std::string constellationSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("constellation").sound(width, frame, s);
}

using ConstellationTest = SeededEngineTest;
using ConstellationSoundTest = SoundPresetTest;

TEST_F(ConstellationSoundTest, AgreesWithTheIndependentModelGlyphForGlyph) {
  golden::expectGoldenStrips(kConstellationGolden);
}

// The fast path draws what the steps draw, glyph for glyph.
TEST_F(ConstellationTest, TheFastPathDrawsWhatTheStepsDraw) {
  EXPECT_EQ(expectFastPathDrawsTheSteps(constellationArtFast, constellationArt), 3 * 11 * 800);
}

TEST_F(ConstellationTest, ConstellationHaloNeverAtTheEnds) {
  bool sawHalo = false;
  for (const std::int64_t n : {8, 9, 13, 40, 220}) {
    for (std::int64_t phase = 0; phase < 4000; ++phase) {
      const std::u32string cells = decodeUtf8(drawnConstellation(n, phase));
      ASSERT_NE(cells.front(), U'╴');
      ASSERT_NE(cells.back(), U'╴');
      sawHalo = sawHalo || cells.find(U'╴') != std::u32string::npos;
    }
  }
  EXPECT_TRUE(sawHalo);
}

TEST_F(ConstellationSoundTest, ConstellationSoundSilentBandsChangeNothing) {
  for (const std::int64_t width : {3, 8, 50, 220}) {
    for (const std::int64_t frame : {0, 9, 250}) {
      EXPECT_EQ(constellationSoundArt(width, frame, activeSnapshot()), fitted(drawnConstellation(width, frame), width));
    }
  }
}

TEST_F(ConstellationSoundTest, ConstellationSoundStarLight) {
  // Full bands: every star becomes ✦, and new stars kindle only in the columns whose fixed draw
  // allows it, the same columns in every frame.
  std::map<std::int64_t, char32_t> kindled;
  for (std::int64_t frame = 0; frame < 400; frame += 3) {
    const std::u32string base = cells(fitted(drawnConstellation(120, frame), 120));
    const std::u32string lit = cells(constellationSoundArt(120, frame, activeSnapshot(1, 0)));
    for (std::size_t i = 0; i < base.size(); ++i) {
      if (base[i] != U' ') {
        ASSERT_EQ(lit[i], U'✦') << "frame " << frame << " column " << i;
        continue;
      }
      ASSERT_TRUE(lit[i] == U' ' || lit[i] == U'✧' || lit[i] == U'·');
      const auto [at, inserted] = kindled.try_emplace(static_cast<std::int64_t>(i), lit[i]);
      ASSERT_EQ(at->second, lit[i]) << "column " << i << " kindles differently between frames";
    }
  }
  const auto kindling = std::count_if(kindled.begin(), kindled.end(), [](const auto& e) { return e.second != U' '; });
  EXPECT_GT(kindling, 3);
  EXPECT_LT(kindling, 40) << "about 14 in 100 columns can kindle";
}

TEST_F(ConstellationSoundTest, ConstellationSoundSupernova) {
  const std::int64_t n = 41;
  struct row {
    double strength;
    std::chrono::nanoseconds age;
    double position;
    std::u32string burst;  // columns centre-3 .. centre+3, '?' where the burst does not reach
    std::int64_t centre;
  };
  const std::vector<row> rows{
      {0.7, 0ns, 0.0, U"?·✧✦✧·?", 20},  {0.95, 0ns, 0.0, U"··✧✦✧··", 20},  {0.95, 0ns, 1.0, U"··✧✦✧··", 35},
      {0.95, 0ns, -1.0, U"··✧✦✧··", 5}, {0.7, 900ms, 0.0, U"??✧✦✧??", 20},  // R = rnd(0.35) = 0: offsets ±1 only
  };
  for (const row& r : rows) {
    const std::u32string c =
        cells(constellationSoundArt(n, 4, withGeneralOnset(activeSnapshot(), r.strength, r.age, r.position)));
    for (std::int64_t k = -3; k <= 3; ++k) {
      if (r.burst[static_cast<std::size_t>(k + 3)] == U'?') continue;
      EXPECT_EQ(c[r.centre + k], r.burst[static_cast<std::size_t>(k + 3)]) << r.strength << " offset " << k;
    }
  }
  // A strength from outside the meter, however large, lights the whole strip and returns.
  for (const double strength : {1e12, 1e300, std::numeric_limits<double>::infinity()}) {
    const std::u32string c = cells(constellationSoundArt(n, 4, withGeneralOnset(activeSnapshot(), strength, 0ns, 0.0)));
    ASSERT_EQ(std::ssize(c), n) << strength;
    EXPECT_EQ(c[20], U'✦') << strength;
    EXPECT_EQ(c[19], U'✧') << strength;
    EXPECT_EQ(c[0], U'·') << strength;
    EXPECT_EQ(c[n - 1], U'·') << strength;
  }
  // Too weak or too old: no burst, and no beat pulse either once 520 ms have passed.
  for (const auto& [strength, age] : {std::pair{0.69, 600ms}, std::pair{0.95, 1200ms}}) {
    EXPECT_EQ(constellationSoundArt(n, 4, withGeneralOnset(activeSnapshot(), strength, age, 0)),
              fitted(drawnConstellation(n, 4), n));
  }
}

TEST_F(ConstellationSoundTest, ConstellationSoundBeatSwell) {
  int changed = 0;
  for (std::int64_t frame = 0; frame < 300; frame += 5) {
    const std::u32string base = cells(fitted(drawnConstellation(90, frame), 90));
    // Age 1.1 s: a pulse of 0 would change nothing; age 0 with strength 0.6 swells without a burst.
    const std::u32string swollen =
        cells(constellationSoundArt(90, frame, withGeneralOnset(activeSnapshot(), 0.6, 0ns, 0)));
    for (std::size_t i = 0; i < base.size(); ++i) {
      if (swollen[i] == base[i]) continue;
      ++changed;
      // pulse 0.6: stars never turn into ●; · and ✧ may grow to •, a space may light as •.
      EXPECT_EQ(swollen[i], U'•') << "frame " << frame << " column " << i;
      EXPECT_TRUE(base[i] == U'·' || base[i] == U'✧' || base[i] == U' ');
    }
  }
  EXPECT_GT(changed, 0);
}

TEST_F(ConstellationSoundTest, ConstellationSoundShootingStar) {
  AudioSnapshot flux = activeSnapshot();
  flux.SpectralFlux = 0.24;
  // Frame 0 puts the head at column 0: alone with a non-negative balance, trailed to the right
  // with a negative one.
  const std::u32string right = cells(constellationSoundArt(10, 0, flux));
  EXPECT_EQ(right[0], U'✧');
  EXPECT_NE(right[9], U'─');
  flux.Balance = -0.2;
  const std::u32string left = cells(constellationSoundArt(10, 0, flux));
  EXPECT_EQ(left.substr(0, 3), U"✧─╴");
  // Frame 50: head at (9 + 1000) mod 10 = 9, trail to its left.
  flux.Balance = 0;
  EXPECT_EQ(cells(constellationSoundArt(10, 50, flux)).substr(7, 3), U"╴─✧");
  // Too narrow, or too little flux: nothing.
  EXPECT_EQ(constellationSoundArt(4, 0, flux), fitted(drawnConstellation(4, 0), 4));
  flux.SpectralFlux = 0.239;
  EXPECT_EQ(constellationSoundArt(10, 50, flux), fitted(drawnConstellation(10, 50), 10));
}

}  // namespace
}  // namespace quorvex
