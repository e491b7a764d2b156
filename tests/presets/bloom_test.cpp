// SPDX-License-Identifier: MIT
#include "presets/bloom.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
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

#include "presets/golden/bloom.inc"

using namespace std::chrono_literals;

const std::u32string kPlainGlyphs = U" ·─╴⌁❧✦✧•";
const std::u32string kSoundGlyphs = kPlainGlyphs + U"━";

std::string bloomArt(std::int64_t width, std::int64_t phase) { return familyNamed("bloom").plain(width, phase); }
std::u32string bloomSound(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return decodeUtf8(familyNamed("bloom").sound(width, frame, s));
}
std::u32string plainCells(std::int64_t width, std::int64_t frame) {
  return decodeUtf8(fitted(bloomArt(width, frame), width));
}

using BloomTest = SeededEngineTest;

TEST_F(BloomTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kBloomGolden); }

// The cells one stem writes over a strip of '?', as (first, last, text of the run).
struct StemRun {
  std::int64_t first = -1;
  std::int64_t last = -1;
  std::u32string cells;
};

StemRun stemRun(std::int64_t n, std::int64_t index, double progress) {
  RuneStrip cells(n, U'?');
  drawBloomStem(cells, OrganicEvent{index, progress, std::sin(3.141592653589793 * progress)});
  StemRun run;
  for (std::int64_t c = 0; c < n; ++c) {
    if (cells[c] == U'?') continue;
    if (run.first < 0) run.first = c;
    EXPECT_EQ(run.last < 0 || run.last == c - 1, true) << "a stem is one unbroken run, index " << index;
    run.last = c;
    run.cells += cells[c];
  }
  return run;
}

bool isFlowerHead(char32_t c) { return c == U'✦' || c == U'✧' || c == U'•'; }

TEST_F(BloomTest, AStemRootedAtTheLeftEdgeGrowingLeftDrawsOnlyItsRoot) {
  // Roots lie in [0, n − 2], so a stem growing right always has room for two cells; a run of one
  // cell is a stem stopped by the left edge at once, and it is always column 0.
  int stopped = 0;
  for (std::int64_t index = -50; index < 3000; ++index) {
    const StemRun run = stemRun(8, index, 0.6);
    ASSERT_GE(run.first, 0);
    if (run.first != run.last) continue;
    ++stopped;
    EXPECT_EQ(run.first, 0) << index;
    EXPECT_EQ(run.cells, U"─") << "the root of a stem is plain stem, index " << index;
  }
  EXPECT_GT(stopped, 20);
}

TEST_F(BloomTest, GrownStemsFlowerAtTheirTipAndWitherBack) {
  int flowered = 0;
  for (std::int64_t index = 0; index < 400; ++index) {
    const std::int64_t n = 200;
    const StemRun young = stemRun(n, index, 0.2);
    const StemRun grown = stemRun(n, index, 0.6);
    const StemRun withering = stemRun(n, index, 0.95);
    // No flower before 38 % of the event; at 60 % exactly one, at one end of the stem.
    EXPECT_TRUE(std::none_of(young.cells.begin(), young.cells.end(), isFlowerHead)) << index;
    const auto heads = std::count_if(grown.cells.begin(), grown.cells.end(), isFlowerHead);
    if (grown.first == 0 || grown.last == n - 1) continue;  // cut short by an edge
    ASSERT_EQ(heads, 1) << index;
    EXPECT_TRUE(isFlowerHead(grown.cells.front()) || isFlowerHead(grown.cells.back())) << index;
    ++flowered;
    EXPECT_LT(young.cells.size(), grown.cells.size()) << index;
    EXPECT_LT(withering.cells.size(), grown.cells.size()) << index;
  }
  EXPECT_GT(flowered, 200);
}

using BloomSoundTest = SoundPresetTest;

TEST_F(BloomSoundTest, GlyphsReactToBassMidsAndTrebleByTheirGlyphBeforeTheStep) {
  AudioSnapshot s = activeSnapshot();
  s.Bass = 0.41;
  s.LowMid = s.HighMid = 0.6;
  s.Treble = 0.39;
  int changed = 0;
  for (std::int64_t frame = 0; frame < 3000; frame += 13) {
    const std::u32string before = plainCells(150, frame);
    const std::u32string after = bloomSound(150, frame, s);
    // Without a flower, rnd(3 × 0.39) + 1 = 2 grains of pollen around the middle (75).
    const std::int64_t offset = (frame / 12) % 4;
    const std::int64_t grains[] = {75 - offset - 2, 75 + 3 + offset + 2};
    for (std::size_t i = 0; i < before.size(); ++i) {
      char32_t expected = before[i];
      if (before[i] == U'─') expected = U'━';
      if (before[i] == U'·') expected = U'•';
      if (before[i] == U'╴' && (static_cast<std::int64_t>(i) + frame / 9) % 3 == 0) expected = U'⌁';
      // A bud that was a tip a moment ago stays a bud.
      if (before[i] == U'⌁' && (static_cast<std::int64_t>(i) + frame / 11) % 4 == 0) expected = U'❧';
      if (std::find(std::begin(grains), std::end(grains), static_cast<std::int64_t>(i)) != std::end(grains)) {
        expected = U'·';
      }
      ASSERT_EQ(after[i], expected) << "frame " << frame << " column " << i;
      changed += after[i] != before[i];
    }
  }
  EXPECT_GT(changed, 500);
  // Just below each threshold nothing changes.
  s.Bass = 0.4;
  s.LowMid = s.HighMid = 0.38;
  s.Treble = 0.359;
  for (std::int64_t frame = 0; frame < 600; frame += 17) EXPECT_EQ(bloomSound(150, frame, s), plainCells(150, frame));
}

TEST_F(BloomSoundTest, AGeneralOnsetOpensAFlowerAtItsStereoPosition) {
  const std::int64_t n = 41;
  struct row {
    double position;
    std::int64_t centre;
  };
  // Strength 0.95 at age 0 with no mids: openness 0.95, radius rnd(1.9) = 2, petals (⌁) from 3
  // columns out to 4.
  for (const row r : {row{0, 20}, row{-1, 4}, row{1, 36}, row{std::numeric_limits<double>::quiet_NaN(), 20},
                      row{std::numeric_limits<double>::infinity(), 20}, row{-9, 4}}) {
    for (const std::int64_t frame : {0, 300, 1000003}) {
      const std::u32string before = plainCells(n, frame);
      const std::u32string cells = bloomSound(n, frame, withGeneralOnset(activeSnapshot(), 0.95, 0ns, r.position));
      EXPECT_EQ(cells[r.centre], U'✦') << r.position;
      for (const std::int64_t k : {-4, -3, 3, 4}) EXPECT_EQ(cells[r.centre + k], U'⌁') << r.position << " " << k;
      for (const std::int64_t k : {-2, -1, 1, 2}) {
        const char32_t was = before[r.centre + k];
        EXPECT_EQ(cells[r.centre + k], was == U' ' ? U'─' : was) << r.position << " " << k;
      }
    }
  }
  // Too weak, too old or from the future: no flower anywhere.
  for (const auto& [strength, age] :
       {std::pair{0.47, 0ns}, std::pair{0.95, std::chrono::nanoseconds(1500ms)}, std::pair{0.95, -1ns}}) {
    EXPECT_EQ(bloomSound(n, 7, withGeneralOnset(activeSnapshot(), strength, age, 0)), plainCells(n, 7));
  }
}

TEST_F(BloomSoundTest, PollenFlanksTheFlowerOrTheMiddle) {
  const std::int64_t n = 41;
  struct row {
    const char* label;
    double treble;
    double strength;
    std::uint64_t id;
    std::vector<std::int64_t> pollen;  // columns that become · (frame 0)
  };
  // Without a flower the grains sit around n / 2 = 20: k = 0 at 20 − 2, k = 1 at 20 + 3 + 2.
  // With the flower of the test above (left 16, right 24) they move by (id mod 3) − 1.
  const std::vector<row> rows{
      {"no flower, treble 0.36: two grains", 0.36, 0.47, 7, {18, 25}},
      {"no flower, treble 0.35: none", 0.35, 0.47, 7, {}},
      {"no flower, treble 0.84: four grains", 0.84, 0.47, 7, {18, 25, 12, 31}},
      {"flower, id 3 shifts left", 0.36, 0.95, 3, {13, 28}},
      {"flower, id 4 stays", 0.36, 0.95, 4, {14, 29}},
      {"flower, id 5 shifts right", 0.36, 0.95, 5, {15, 30}},
  };
  for (const row& r : rows) {
    AudioSnapshot s = withGeneralOnset(activeSnapshot(), r.strength, 0ns, 0);
    s.Onsets[0].ID = r.id;
    AudioSnapshot noTreble = s;
    s.Treble = r.treble;
    const std::u32string cells = bloomSound(n, 0, s);
    std::u32string expected = bloomSound(n, 0, noTreble);
    if (r.treble > 0.38) std::replace(expected.begin(), expected.end(), U'·', U'•');
    for (const std::int64_t column : r.pollen) expected[column] = U'·';
    EXPECT_EQ(cells, expected) << r.label;
  }
}

TEST_F(BloomSoundTest, WildSnapshotsStayOnTheStripAndInTheGlyphSet) {
  const double huge = 1e12;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<AudioSnapshot> wild;
  for (const double value : {huge, -huge, nan, std::numeric_limits<double>::infinity()}) {
    AudioSnapshot s = withGeneralOnset(activeSnapshot(0.5, value), 0.95, 10ms, value);
    s.LowMid = s.HighMid = s.Treble = s.Bass = value;
    wild.push_back(s);
    s.Onsets[0].Strength = value;
    wild.push_back(s);
  }
  // Below eight columns the strip is one of the narrow frames, and "⌁•╶" ends in a glyph the
  // full strip never draws. Which frame a phase shows depends on the seed, so several are tried.
  const std::u32string narrowGlyphs = kSoundGlyphs + U"╶";
  EngineStateRestorer seedRestorer;
  for (std::uint64_t seed = 0; seed < 16; ++seed) {
    animationSeed = seed;
    for (const AudioSnapshot& s : wild) {
      for (const std::int64_t width : {1, 7, 8, 40, 220}) {
        const std::u32string cells = bloomSound(width, 123, s);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(width));
        const std::u32string& allowed = width < 8 ? narrowGlyphs : kSoundGlyphs;
        for (const char32_t c : cells)
          ASSERT_NE(allowed.find(c), std::u32string::npos) << static_cast<std::uint32_t>(c) << " at seed " << seed;
      }
    }
  }
}

TEST_F(BloomSoundTest, OnlyTheBloomGlyphsAppear) {
  const AudioSnapshot busy = [] {
    AudioSnapshot s = withGeneralOnset(activeSnapshot(0.8, 0.9), 0.95, 100ms, 0.3);
    s.Bass = s.LowMid = s.HighMid = s.Treble = 0.9;
    return s;
  }();
  for (std::int64_t frame = 0; frame < 4000; frame += 7) {
    for (const char32_t c : decodeUtf8(bloomArt(97, frame))) ASSERT_NE(kPlainGlyphs.find(c), std::u32string::npos);
    for (const char32_t c : bloomSound(97, frame, busy)) ASSERT_NE(kSoundGlyphs.find(c), std::u32string::npos);
  }
}

}  // namespace
}  // namespace quorvex
