// SPDX-License-Identifier: MIT
#include "presets/ribbon.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/ribbon.inc"

using namespace std::chrono_literals;
using golden::kInf;
using golden::kNaN;

std::string registeredRibbonArt(std::int64_t width, std::int64_t phase) {
  return familyNamed("ribbon").plain(width, phase);
}
std::string ribbonSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("ribbon").sound(width, frame, s);
}

constexpr std::u32string_view kShades = U"·░▒▓█";

using RibbonTest = SeededEngineTest;
using RibbonSoundTest = SoundPresetTest;

TEST_F(RibbonTest, AgreesWithTheIndependentModel) { golden::expectGoldenStrips(kRibbonGolden); }

// The enclosures draw what the steps draw, glyph for glyph.
TEST_F(RibbonTest, TheFastPathDrawsWhatTheStepsDraw) {
  EXPECT_EQ(expectFastPathDrawsTheSteps(ribbonArtFast, ribbonArt), 3 * 11 * 800);
}

TEST_F(RibbonTest, DrawsOnlyItsOwnShadesTwistsAndGlints) {
  // The configurable shade ramp starts with a space; the ribbon keeps its own ramp, so changing
  // that set changes nothing, and a full strip never has a hole.
  std::u32string seen;
  for (const std::int64_t n : {8, 9, 60, 220}) {
    for (std::int64_t phase = 0; phase < 3000; phase += 3) {
      glyphs.shadeRamp = GlyphSet{U' ', U'\u00B7', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};
      const std::string strip = registeredRibbonArt(n, phase);
      glyphs.shadeRamp = {U'x'};
      ASSERT_EQ(registeredRibbonArt(n, phase), strip);
      for (const char32_t glyph : cells(strip)) {
        ASSERT_NE(std::u32string_view(U"·░▒▓█◐◑◒✦").find(glyph), std::u32string_view::npos)
            << "U+" << std::hex << static_cast<std::uint32_t>(glyph);
        if (seen.find(glyph) == std::u32string::npos) seen += glyph;
      }
    }
  }
  // Over a long run the band shows every shade, turns edge-on both ways and flashes.
  std::sort(seen.begin(), seen.end());
  std::u32string all = U"·░▒▓█◐◑◒✦";
  std::sort(all.begin(), all.end());
  EXPECT_EQ(seen, all);
}

// The plain ribbon at (n, frame), fitted to n, as the sound preset starts from it.
std::u32string plainCells(std::int64_t n, std::int64_t frame) {
  return cells(fitted(registeredRibbonArt(n, frame), n));
}

TEST_F(RibbonSoundTest, SilenceDrawsThePlainRibbon) {
  AudioSnapshot quiet;
  quiet.CaptureAvailable = true;
  quiet.Level = 0.02;
  quiet.Bands.fill(1);
  quiet.Treble = 1;
  for (const AudioSnapshot& s : {AudioSnapshot{}, quiet}) {
    for (const std::int64_t width : {1, 5, 8, 40, 220}) {
      for (const std::int64_t frame : {0, 33, 7000}) {
        EXPECT_EQ(ribbonSoundArt(width, frame, s), fitted(registeredRibbonArt(width, frame), width)) << width;
      }
    }
  }
}

TEST_F(RibbonSoundTest, ShadesMoveByTheRoundedStepAndOnlyRampGlyphsMove) {
  struct Row {
    double band, bass, mids;
    std::int64_t step;  // rnd(2.6 × (0.55 band + 0.25 bass + 0.2 mids − 0.38)) with no beat
  };
  const Row rows[] = {
      {0, 0, 0, -1},                                        // rnd(−0.988): every shade one lighter, · stays ·
      {1, 0, 0, 0},                                         // rnd(0.442)
      {1, 1, 0, 1},                                         // rnd(1.092)
      {1, 1, 1, 2},                                         // rnd(1.612)
      {0, kInf, 0, 4}, {0, -kInf, 0, -4}, {0, kNaN, 0, 0},  // never beyond the ramp; NaN moves nothing
  };
  for (const Row& row : rows) {
    AudioSnapshot s = activeSnapshot(row.band);
    s.Bass = row.bass;
    s.LowMid = s.HighMid = row.mids;
    for (const std::int64_t width : {3, 8, 90}) {
      for (const std::int64_t frame : {0, 41, 2024}) {
        const std::u32string plain = plainCells(width, frame);
        const std::u32string drawn = cells(ribbonSoundArt(width, frame, s));
        ASSERT_EQ(drawn.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
          const auto shade = kShades.find(plain[i]);
          if (shade == std::u32string_view::npos) {
            EXPECT_EQ(drawn[i], plain[i]) << "a space, a twist or a spark is never shaded";
            continue;
          }
          const auto expected = std::clamp<std::int64_t>(static_cast<std::int64_t>(shade) + row.step, 0, 4);
          EXPECT_EQ(drawn[i], kShades[static_cast<std::size_t>(expected)])
              << "band " << row.band << " bass " << row.bass << " width " << width << " frame " << frame << " cell "
              << i;
        }
      }
    }
  }
}

TEST_F(RibbonSoundTest, TrebleSparksFallOnTheirSpacingOverAnyGlyph) {
  struct Row {
    double treble;
    std::int64_t every;  // 0: none
  };
  const Row rows[] = {{0.46, 0}, {0.47, 16}, {0.75, 14}, {1.0, 12}, {2.0, 9}, {kInf, 9}};
  for (const Row& row : rows) {
    AudioSnapshot s = activeSnapshot(0.69);  // rnd(2.6 × (0.3795 − 0.38)) = 0: shades stay
    s.Treble = row.treble;
    for (const std::int64_t width : {5, 120}) {
      for (const std::int64_t frame : {0, 6, 7, 1'000'000'000}) {
        const std::u32string plain = plainCells(width, frame);
        const std::u32string drawn = cells(ribbonSoundArt(width, frame, s));
        for (std::int64_t i = 0; i < width; ++i) {
          const bool spark = row.every > 0 && (i + frame / 7) % row.every == 0;
          EXPECT_EQ(drawn[i], spark ? U'✦' : plain[i])
              << "treble " << row.treble << " frame " << frame << " cell " << i;
        }
      }
    }
  }
}

TEST_F(RibbonSoundTest, AStrongBeatInvertsTheCrestAndSparksEvery23Columns) {
  // Pulse 0.95 at age 0. Where the travelling wave w = 0.5 + 0.5 sin(0.21 i − 0.052 frame) is near
  // its crest (w > 0.95) the beat lifts a shade by one and then inverts it (w × 0.95 > 0.62); near
  // its trough (w < 0.02) the shade drops by one and stays the right way round. Every 23rd column,
  // shifted by frame / 11, sparks.
  const std::int64_t n = 160;
  const AudioSnapshot beat = withGeneralOnset(activeSnapshot(), 0.95, 0ms, 0);
  std::int64_t crests = 0, troughs = 0;
  for (const std::int64_t frame : {0, 11, 500, 4321}) {
    const std::u32string plain = plainCells(n, frame);
    const std::u32string drawn = cells(ribbonSoundArt(n, frame, beat));
    for (std::int64_t i = 0; i < n; ++i) {
      if ((i + frame / 11) % 23 == 0) {
        EXPECT_EQ(drawn[i], U'✦') << "frame " << frame << " cell " << i;
        continue;
      }
      const auto shade = static_cast<std::int64_t>(kShades.find(plain[i]));
      if (shade < 0) continue;
      const double w = 0.5 + 0.5 * std::sin(0.21 * static_cast<double>(i) - 0.052 * static_cast<double>(frame));
      if (w > 0.95) {
        ++crests;
        EXPECT_EQ(drawn[i], kShades[static_cast<std::size_t>(4 - std::min<std::int64_t>(shade + 1, 4))])
            << "frame " << frame << " cell " << i;
      } else if (w < 0.02) {
        ++troughs;
        EXPECT_EQ(drawn[i], kShades[static_cast<std::size_t>(std::max<std::int64_t>(shade - 1, 0))])
            << "frame " << frame << " cell " << i;
      }
    }
  }
  EXPECT_GT(crests, 10);
  EXPECT_GT(troughs, 3);
  // The pulse ends at 680 ms and never starts before the onset; a beat of 0.6 adds no spark.
  for (const std::int64_t frame : {0, 11, 500}) {
    for (const auto age : {680ms, -1ms}) {
      EXPECT_EQ(ribbonSoundArt(n, frame, withGeneralOnset(activeSnapshot(), 0.95, age, 0)),
                ribbonSoundArt(n, frame, activeSnapshot()))
          << age.count();
    }
    const std::u32string plain = plainCells(n, frame);
    const std::u32string weak = cells(ribbonSoundArt(n, frame, withGeneralOnset(activeSnapshot(), 0.6, 0ms, 0)));
    for (std::int64_t i = 0; i < n; ++i) {
      if (weak[i] == U'✦') {
        EXPECT_EQ(plain[i], U'✦') << "frame " << frame << " cell " << i;
      }
    }
  }
}

}  // namespace
}  // namespace quorvex
