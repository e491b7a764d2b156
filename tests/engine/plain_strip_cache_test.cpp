// SPDX-License-Identifier: MIT
#include "engine/plain_strip_cache.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "audio/snapshot.hpp"
#include "audio/sound_response.hpp"
#include "catalog/builtin_presets.hpp"
#include "engine/art_strip.hpp"
#include "engine/preset_family.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

// Families whose plain strips count their drawings and write the phase into every cell.
int drawings = 0;
void countedPhaseCells(RuneStrip& cells, std::int64_t phase) {
  ++drawings;
  for (std::int64_t c = 0; c < cells.size(); ++c) cells[c] = U'a' + static_cast<char32_t>(phase % 26);
}
const PresetFamily kFirstCounted{
    .name = "first", .plain = nullptr, .sound = nullptr, .narrowFrames = {}, .plainCells = countedPhaseCells};
const PresetFamily kSecondCounted{
    .name = "second", .plain = nullptr, .sound = nullptr, .narrowFrames = {}, .plainCells = countedPhaseCells};

// Whether filling a strip of `width` at `phase` drew it; the cells are checked either way.
bool fillDrew(const PresetFamily& family, std::int64_t width, std::int64_t phase) {
  const int before = drawings;
  RuneStrip cells(width);
  fillPlainStrip(family, cells, phase);
  for (std::int64_t c = 0; c < width; ++c) EXPECT_EQ(cells[c], U'a' + static_cast<char32_t>(phase % 26)) << c;
  return drawings != before;
}

using PlainStripCacheTest = SeededEngineTest;

TEST_F(PlainStripCacheTest, DrawsAgainOnlyWhenItsKeyChanged) {
  EXPECT_TRUE(fillDrew(kFirstCounted, 40, 3));
  EXPECT_FALSE(fillDrew(kFirstCounted, 40, 3));
  EXPECT_TRUE(fillDrew(kSecondCounted, 40, 3)) << "another family's strip is not this one's";
  EXPECT_FALSE(fillDrew(kFirstCounted, 40, 3)) << "each family keeps its own";
  EXPECT_FALSE(fillDrew(kSecondCounted, 40, 3));
  EXPECT_TRUE(fillDrew(kFirstCounted, 40, 4)) << "phase";
  EXPECT_TRUE(fillDrew(kFirstCounted, 41, 4)) << "width";
  bumpConfigurationRevision();
  EXPECT_TRUE(fillDrew(kFirstCounted, 41, 4)) << "configuration";
  EXPECT_FALSE(fillDrew(kFirstCounted, 41, 4));
  animationSeed += 1;
  EXPECT_TRUE(fillDrew(kFirstCounted, 41, 4)) << "seed";
  EXPECT_FALSE(fillDrew(kFirstCounted, 41, 4));
}

TEST_F(PlainStripCacheTest, StripsWiderThanItsStoreAreDrawnEveryTime) {
  const auto wide = static_cast<std::int64_t>(RuneStrip::kInlineCapacity) + 1;
  EXPECT_TRUE(fillDrew(kFirstCounted, wide, 3));
  EXPECT_TRUE(fillDrew(kFirstCounted, wide, 3));
  EXPECT_TRUE(fillDrew(kFirstCounted, 40, 3));
  EXPECT_FALSE(fillDrew(kFirstCounted, 40, 3));
}

// The registered sound forms take their plain strip from the cache; drawn by the family's own
// renderer, which draws it afresh, every frame must come out the same, repeated frames (cache hits)
// and frames after another width or family (misses) alike.
TEST_F(PlainStripCacheTest, TheDispatcherDrawsWhatTheSoundFormDrawsAlone) {
  std::vector<AudioSnapshot> snapshots{activeSnapshot(0.7, 0.8), activeSnapshot(0.2, 0.1)};
  snapshots[0].Bass = snapshots[0].Treble = snapshots[0].SpectralFlux = 0.9;
  snapshots[1] = withGeneralOnset(snapshots[1], 0.95, std::chrono::milliseconds(40), -0.4);
  int compared = 0;
  for (const PresetFamily* family : presetFamilies()) {
    if (family->soundOverPlain == nullptr) continue;
    ASSERT_NE(family->plainCells, nullptr) << family->name;
    const AnimationFunc& registered = presetRegistry.at(std::string(family->name) + "_sound");
    for (const AudioSnapshot& raw : snapshots) {
      const PinnedSoundFrame frame(raw);
      for (const std::int64_t width : {1, 7, 8, 40, 220, 300}) {
        for (const std::int64_t phase : {0, 0, 1, 1, 1, 977, 1000003, 1000003}) {
          ASSERT_EQ(registered(width, phase), family->sound(width, phase, frame.calm()))
              << family->name << " " << width << " " << phase;
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 8 * 2 * 6 * 8) << "eight families decorate their plain strip";
}

}  // namespace
}  // namespace quorvex
