// SPDX-License-Identifier: MIT
#include "presets/plain_strip_memo.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using PlainStripMemoTest = SeededEngineTest;

// Fills a strip of `width` through the memo with a drawing that counts itself and writes the
// phase into every cell; returns whether it drew.
bool fillDrew(PlainStripMemo& memo, std::int64_t width, std::int64_t phase) {
  bool drew = false;
  RuneStrip cells(width);
  memo.fill(cells, phase, [&](RuneStrip& strip) {
    drew = true;
    for (std::int64_t c = 0; c < strip.size(); ++c) strip[c] = U'a' + static_cast<char32_t>(phase % 26);
  });
  for (std::int64_t c = 0; c < width; ++c) EXPECT_EQ(cells[c], U'a' + static_cast<char32_t>(phase % 26));
  return drew;
}

TEST_F(PlainStripMemoTest, DrawsAgainWhenAnythingTheStripReadsChanged) {
  struct Change {
    std::string what;
    std::function<void()> apply;
  };
  const auto changed = [](GlyphSet& set) { return [&set] { set.push_back(U'x'); }; };
  const std::vector<Change> changes{
      {"seed", [] { animationSeed += 1; }},
      {"art-width cap", [] { settings.maxArtColumns -= 1; }},
      {"auroraBars", changed(glyphs.auroraBars)},
      {"auroraDots", changed(glyphs.auroraDots)},
      {"auroraSparkles", changed(glyphs.auroraSparkles)},
      {"shadeRamp", changed(glyphs.shadeRamp)},
      {"spectrumBars", changed(glyphs.spectrumBars)},
      {"spectrumLeft", changed(glyphs.spectrumLeft)},
      {"spectrumRight", changed(glyphs.spectrumRight)},
      {"radarLevels", changed(glyphs.radarLevels)},
      {"radarSweep", changed(glyphs.radarSweep)},
      {"constellationStars", changed(glyphs.constellationStars)},
      {"circuitTiles", changed(glyphs.circuitTiles)},
      {"cometTrail", changed(glyphs.cometTrail)},
      {"a glyph replaced, not added", [] { glyphs.circuitTiles[0] = U'y'; }},
  };
  PlainStripMemo memo;
  EXPECT_TRUE(fillDrew(memo, 40, 3));
  EXPECT_FALSE(fillDrew(memo, 40, 3));  // the same frame again: copied
  EXPECT_TRUE(fillDrew(memo, 40, 4));
  EXPECT_TRUE(fillDrew(memo, 41, 4));
  for (const Change& change : changes) {
    change.apply();
    EXPECT_TRUE(fillDrew(memo, 41, 4)) << change.what;
    EXPECT_FALSE(fillDrew(memo, 41, 4)) << change.what;
  }
}

TEST_F(PlainStripMemoTest, StripsWiderThanItsStoreAreDrawnEveryTime) {
  settings.maxArtColumns = 1000;
  const auto wide = static_cast<std::int64_t>(RuneStrip::kInlineCapacity) + 1;
  PlainStripMemo memo;
  EXPECT_TRUE(fillDrew(memo, wide, 3));
  EXPECT_TRUE(fillDrew(memo, wide, 3));
  EXPECT_TRUE(fillDrew(memo, 40, 3));
  EXPECT_FALSE(fillDrew(memo, 40, 3));
}

// The sound forms that start from their plain strip draw what a fresh process would after a
// change of glyphs or seed at the same width and frame: the second call at (60, 7) must equal one
// made after another frame pushed the old strip out.
TEST_F(PlainStripMemoTest, SoundFormsNeverShowAStalePlainStrip) {
  const AudioSnapshot loud = activeSnapshot(0.7, 0.8);
  for (const std::string_view name : {"bloom", "braid", "circuit", "constellation", "glitch", "radar"}) {
    const SoundRenderer render = familyNamed(name).sound;
    const GlyphSets defaults = glyphs;
    animationSeed = 11;
    const std::string before = render(60, 7, loud);
    for (GlyphSet* set : {&glyphs.shadeRamp, &glyphs.radarLevels, &glyphs.radarSweep, &glyphs.constellationStars,
                          &glyphs.circuitTiles}) {
      std::ranges::reverse(*set);
    }
    animationSeed = 12;
    const std::string changed = render(60, 7, loud);
    render(60, 8, loud);
    EXPECT_EQ(changed, render(60, 7, loud)) << name;
    // glitch's plain strip reads neither these glyphs nor, at this frame, the seed.
    if (name != "glitch") {
      EXPECT_NE(changed, before) << name;
    }
    glyphs = defaults;
  }
}

}  // namespace
}  // namespace quorvex
