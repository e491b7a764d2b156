// SPDX-License-Identifier: MIT
#include "presets/loom.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

#include "presets/golden/loom.inc"

std::string registeredLoomArt(std::int64_t width, std::int64_t phase) {
  return familyNamed("loom").plain(width, phase);
}
std::string loomSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("loom").sound(width, frame, s);
}

using LoomTest = SeededEngineTest;
using LoomSoundTest = SoundPresetTest;

TEST_F(LoomTest, AgreesWithTheReferenceModelGlyphForGlyph) { golden::expectGoldenStrips(kLoomGolden); }

// The quick sines draw what the steps draw, glyph for glyph.
TEST_F(LoomTest, TheFastPathDrawsWhatTheStepsDraw) {
  EXPECT_EQ(expectFastPathDrawsTheSteps(loomArtFast, loomArt), 3 * 11 * 800);
}

TEST_F(LoomTest, OnlyTheShadeRampAndItsOwnGlyphs) {
  std::u32string allowed = U"✦⌁≋≈";
  for (const char32_t shade : glyphs.shadeRamp) allowed += shade;
  std::u32string seen;
  for (const std::int64_t n : {8, 40, 220}) {
    for (std::int64_t phase = 0; phase < 4000; phase += 7) {
      for (const char32_t c : cells(registeredLoomArt(n, phase))) {
        ASSERT_NE(allowed.find(c), std::u32string::npos) << phase;
        if (seen.find(c) == std::u32string::npos) seen += c;
      }
    }
  }
  for (const char32_t own : std::u32string_view(U"✦⌁≋≈")) {
    EXPECT_NE(seen.find(own), std::u32string::npos) << static_cast<std::uint32_t>(own);
  }
}

TEST_F(LoomTest, AShorterShadeRampSplitsTheLevelsEvenly) {
  // Two glyphs: the first below level 0.5, the second from 0.5 on; one glyph: that glyph always.
  for (const GlyphSet& ramp : {GlyphSet{U'a', U'b'}, GlyphSet{U'a'}}) {
    glyphs.shadeRamp = ramp;
    const std::u32string allowed = std::u32string(ramp.begin(), ramp.end()) + U"✦⌁≋≈";
    std::u32string seen;
    for (std::int64_t phase = 0; phase < 3000; phase += 5) {
      for (const char32_t c : cells(registeredLoomArt(120, phase))) {
        ASSERT_NE(allowed.find(c), std::u32string::npos) << static_cast<std::uint32_t>(c);
        if (seen.find(c) == std::u32string::npos) seen += c;
      }
    }
    for (const char32_t glyph : ramp) EXPECT_NE(seen.find(glyph), std::u32string::npos);
  }
  // The model agrees at the default ramp; at two glyphs the same strips must keep every fixed
  // glyph and put a or b exactly where the default ramp is below or from its middle glyph.
  glyphs.shadeRamp = {U' ', U'·', U'░', U'▒', U'▓', U'█'};
  std::vector<std::u32string> sixStrips;
  for (std::int64_t phase = 0; phase < 600; phase += 3) sixStrips.push_back(cells(registeredLoomArt(150, phase)));
  glyphs.shadeRamp = {U'a', U'b'};
  for (std::int64_t phase = 0, k = 0; phase < 600; phase += 3, ++k) {
    const std::u32string two = cells(registeredLoomArt(150, phase));
    const std::u32string& six = sixStrips[static_cast<std::size_t>(k)];
    for (std::size_t c = 0; c < two.size(); ++c) {
      const std::u32string_view low = U" ·░";
      const std::u32string_view high = U"▒▓█";
      const char32_t expected = low.find(six[c]) != std::u32string_view::npos    ? U'a'
                                : high.find(six[c]) != std::u32string_view::npos ? U'b'
                                                                                 : six[c];
      ASSERT_EQ(two[c], expected) << "phase " << phase << " column " << c;
    }
  }
}

TEST_F(LoomSoundTest, SilentClothHasLightWarpEveryTwelveCellsAndNothingElse) {
  for (const std::int64_t n : {1, 12, 13, 100, 220}) {
    for (std::int64_t frame = 0; frame < 2000; frame += 37) {
      const std::u32string cloth = cells(loomSoundArt(n, frame, AudioSnapshot{}));
      ASSERT_EQ(cloth.size(), static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) {
        const char32_t c = cloth[static_cast<std::size_t>(i)];
        if (i % 12 == 0) {
          ASSERT_EQ(c, U'▒') << i;
        } else {
          ASSERT_NE(std::u32string_view(U"≈≋⌁░").find(c), std::u32string_view::npos) << i;
        }
      }
    }
  }
}

TEST_F(LoomSoundTest, BassSetsTheWarp) {
  struct row {
    double bass;
    std::int64_t every;
    char32_t warp;
  };
  for (const row& r : {row{1.0, 8, U'▓'}, row{0.56, 10, U'▓'}, row{0.55, 10, U'▒'}, row{0.0, 13, U'▒'},
                       row{-1e12, std::numeric_limits<std::int64_t>::max(), U'▒'}}) {
    AudioSnapshot s = activeSnapshot();
    s.Bass = r.bass;
    const std::u32string cloth = cells(loomSoundArt(200, 40, s));
    for (std::int64_t i = 0; i < 200; ++i) {
      const bool warp = i % r.every == 0;
      EXPECT_EQ(cloth[static_cast<std::size_t>(i)] == r.warp, warp) << "bass " << r.bass << " cell " << i;
    }
  }
}

TEST_F(LoomSoundTest, ABeatFliesTheShuttleFromTheOppositeEdge) {
  const std::int64_t n = 60;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    double position;
    std::chrono::nanoseconds age;
    std::int64_t centre;  // -1: no shuttle
  };
  const std::vector<row> rows{
      {-0.2, 0ms, n - 1},
      {-0.2, 1599ms, 0},
      {-0.2, 800ms, 29},  // rnd(0.5 × 59) = 30 cells travelled
      {0.5, 0ms, 0},
      {0.5, 1599ms, n - 1},
      {0.5, 800ms, 30},
      {nan, 800ms, 30},
      {-std::numeric_limits<double>::infinity(), 800ms, 30},
      {0.5, 1600ms, -1},
      {0.5, -1ns, -1},
  };
  const std::u32string without = cells(loomSoundArt(n, 5, activeSnapshot()));
  for (const row& r : rows) {
    // The mids at 0: a body of two cells each side of the head.
    const std::u32string with = cells(loomSoundArt(n, 5, withGeneralOnset(activeSnapshot(), 0.7, r.age, r.position)));
    std::u32string expected = without;
    if (r.centre >= 0) {
      constexpr std::u32string_view kBody = U"≋⌁✦⌁≋";
      for (std::int64_t i = -2; i <= 2; ++i) {
        if (r.centre + i >= 0 && r.centre + i < n)
          expected[static_cast<std::size_t>(r.centre + i)] = kBody[static_cast<std::size_t>(i + 2)];
      }
    }
    EXPECT_EQ(with, expected) << "position " << r.position << " age " << r.age.count();
  }
  // The mids lengthen the body (half length 2 + rnd(1 × min(7, 4.8)) = 7), symmetric about the head.
  AudioSnapshot mids = withGeneralOnset(activeSnapshot(), 0.7, 800ms, 0.5);
  mids.LowMid = mids.HighMid = 1;
  const std::u32string longBody = cells(loomSoundArt(n, 5, mids)).substr(30 - 7, 15);
  EXPECT_EQ(longBody, U"⌁≋⌁≋⌁≋⌁✦⌁≋⌁≋⌁≋⌁");
}

TEST_F(LoomSoundTest, TrebleGlintsSpareTheShuttleHead) {
  AudioSnapshot s = withGeneralOnset(activeSnapshot(), 0.7, 0ms, 0.5);  // head ✦ at cell 0
  for (std::int64_t frame = 0; frame < 300; frame += 7) {
    s.Treble = 0.51;
    EXPECT_EQ(cells(loomSoundArt(100, frame, s)).find(U'·'), std::u32string::npos);
    s.Treble = 1;  // every 22 - 7 = 15 cells
    const std::u32string glinting = cells(loomSoundArt(100, frame, s));
    EXPECT_EQ(glinting[0], U'✦');
    for (std::int64_t i = 1; i < 100; ++i) {
      EXPECT_EQ(glinting[static_cast<std::size_t>(i)] == U'·', (i + frame / 6) % 15 == 0)
          << "frame " << frame << " cell " << i;
    }
  }
}

TEST_F(LoomSoundTest, TheRegisteredRendererNeverFlashesTheSilentCloth) {
  // Music that stops between the dispatch and the render: the renderer's own snapshot is silent,
  // and the title must show the plain loom, as it will on the next frame, not the silent cloth.
  AudioSnapshot quiet = withGeneralOnset(activeSnapshot(0.9, 0.02), 0.9, 100ms, 0.3);
  quiet.Active = false;
  for (const AudioSnapshot& silent : {AudioSnapshot{}, quiet}) {
    soundSnapshotSource = [silent] { return silent; };
    for (const std::int64_t width : {0, 3, 8, 120, 500}) {
      for (const std::int64_t frame : {0, 41, 9000}) {
        EXPECT_EQ(presetRegistry.at("loom_sound")(width, frame),
                  fitted(registeredLoomArt(width, frame), std::min<std::int64_t>(width, 220)));
        EXPECT_EQ((*animationFuncFor("loom_sound"))(width, frame), registeredLoomArt(width, frame));
      }
    }
  }
  // A configured replacement of the plain loom stands in for it here too, as it does in the
  // dispatcher.
  presetRegistry.insert_or_assign("loom", frameAnimationArt({"ab"}, true));
  EXPECT_EQ(presetRegistry.at("loom_sound")(5, 0), "ababa");
  EXPECT_EQ((*animationFuncFor("loom_sound"))(5, 0), "ababa");
  registerBuiltinPresets();

  // While it plays the registered renderer weaves the sound cloth.
  const AudioSnapshot playing = withGeneralOnset(activeSnapshot(0.5, 0.4), 0.9, 100ms, 0.3);
  soundSnapshotSource = [playing] { return playing; };
  const AudioSnapshot calm = calmSoundSnapshot(scaleAudioSnapshot(playing, audioSettings.motion));
  EXPECT_EQ(presetRegistry.at("loom_sound")(120, 41), loomSoundArt(120, 41, calm));
  EXPECT_NE(presetRegistry.at("loom_sound")(120, 41), registeredLoomArt(120, 41));
}

}  // namespace
}  // namespace quorvex
