// SPDX-License-Identifier: MIT
#include "presets/spline.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/spline.inc"

using namespace std::chrono_literals;
using golden::kInf;
using golden::kNaN;

// Checks the spline preset, a braille curve with a tracer on it, in its plain and sound-driven
// forms, along with the two helpers that pick a cell's glyph and shift its dots. The strip tests
// decode drawings to cells and read braille cells back into dot masks, so they can compare single
// dot columns. Sound forms are judged against the plain strip of the same width and frame: quiet
// sound leaves the curve alone, louder sound moves or thickens dots, and centroid, balance and
// beats steer the tracer.
std::string splineArt(std::int64_t width, std::int64_t phase) { return familyNamed("spline").plain(width, phase); }
std::string splineSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("spline").sound(width, frame, s);
}

// Solid and hollow tracer glyphs together. They are not braille, so the tests have to step over
// them before reading a dot mask.
constexpr std::u32string_view kTracers = U"◆✦◇✧";
// Braille numbers its bottom row last, so from top to bottom the left column is 0x01, 0x02, 0x04
// and then 0x40. The bits of a column are not neighbours, and a plain bit shift would not move
// dots correctly.
constexpr std::uint8_t kLeftColumn = 0x01 | 0x02 | 0x04 | 0x40;
constexpr std::uint8_t kRightColumn = 0x08 | 0x10 | 0x20 | 0x80;

bool isBraille(char32_t c) { return c >= U'\u2800' && c <= U'\u28FF'; }
// Needs a braille cell, as isBraille tells; for others the cast keeps a meaningless low byte. For
// example, ⡇ is U+2847 and gives 0x47, the full left column.
std::uint8_t maskOf(char32_t c) { return static_cast<std::uint8_t>(c - U'\u2800'); }

using SplineTest = SeededEngineTest;
using SplineSoundTest = SoundPresetTest;

TEST_F(SplineTest, AgreesWithTheIndependentModel) { golden::expectGoldenStrips(kSplineGolden); }

TEST_F(SplineTest, CurveCoversEveryDotColumnAndOneCellHoldsTheTracer) {
  // The segments run from dot column 0 to 2n − 1 without a gap, so every cell but the tracer's is
  // a braille pattern with dots in both of its dot columns, the last cell included.
  for (const std::int64_t n : {12, 13, 17, 18, 35, 36, 37, 71, 72, 90, 91, 150, 220}) {
    // The large phases check that the curve stays whole after very long running.
    for (const std::int64_t phase : {0, 1, 2, 49, 300, 4321, 99'999, 1'000'000'007}) {
      const std::u32string strip = cells(splineArt(n, phase));
      ASSERT_EQ(strip.size(), static_cast<std::size_t>(n));
      const auto tracers = std::count_if(strip.begin(), strip.end(),
                                         [](char32_t c) { return kTracers.find(c) != std::u32string_view::npos; });
      EXPECT_EQ(tracers, 1) << "n " << n << " phase " << phase;
      for (std::size_t c = 0; c < strip.size(); ++c) {
        if (kTracers.find(strip[c]) != std::u32string_view::npos) continue;
        ASSERT_TRUE(isBraille(strip[c])) << "n " << n << " phase " << phase << " column " << c;
        // Testing the halves apart matters: a gap of one dot column would still leave the cell's
        // mask nonzero.
        EXPECT_NE(maskOf(strip[c]) & kLeftColumn, 0) << "n " << n << " phase " << phase << " column " << c;
        EXPECT_NE(maskOf(strip[c]) & kRightColumn, 0) << "n " << n << " phase " << phase << " column " << c;
      }
    }
  }
}

TEST(SplineCell, DotsShowTheirPatternAndEmptyCellsNeverShowBlankBraille) {
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  struct Row {
    std::uint8_t mask;
    std::int64_t column, phase;
    char32_t glyph;
  };
  // The rows with an empty mask fit two marks drifting in opposite directions: · where column +
  // phase div 4 is a multiple of 37, and ⋅ where column − phase div 5 is a multiple of 53. At
  // phase 5, column 1 gives 1 − 1 = 0 and shows ⋅, while column 0 gives −1 and stays blank. When
  // both fit, · wins.
  const Row rows[] = {
      {0x47, 0, 0, U'⡇'},   {0xFF, 5, 0, U'⣿'},   {0x01, 36, 4, U'⠁'},  // dots win over every mark
      {0, 0, 0, U'·'},      {0, 37, 0, U'·'},     {0, 1961, 0, U'·'},   // 37 × 53: the first mark wins
      {0, 53, 0, U'⋅'},     {0, 1, 0, U' '},      {0, 36, 4, U'·'},     // phase div 4 = 1
      {0, 0, 4, U'⋅'},      {0, 1, 5, U'⋅'},      {0, 0, 5, U' '},      // a remainder of −1 is not zero
      {0, 0, 265, U'⋅'},                                                // 0 − 53: a negative multiple still counts
      {0, 18, kLast, U'·'}, {0, 38, kLast, U'⋅'}, {0, 55, kLast, U'·'}, {0, 19, kLast, U' '},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(splineCell(row.mask, row.column, row.phase), row.glyph)
        << "mask " << int(row.mask) << " column " << row.column << " phase " << row.phase;
  }
  for (std::int64_t phase = 0; phase < 500; ++phase) {
    // An empty mask must give a space or a mark, as U+2800 would look blank yet still count as a
    // braille cell.
    for (std::int64_t column = 0; column < 220; ++column) ASSERT_NE(splineCell(0, column, phase), U'\u2800');
  }
}

TEST(SplineBrailleMask, DotsMoveWithinTheirColumnAndPileUpAtTheEdges) {
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  struct Row {
    std::uint8_t mask;
    std::int64_t shift;
    std::uint8_t moved;
  };
  // A positive shift moves dots down, and dots reaching the edge merge. 0x47 fills rows 0 to 3 of
  // the left column; moved by 1 the rows become 1, 2, 3 and 3, which is 0x46. The largest and
  // smallest shifts need limiting before they are added to a row, since the sum would overflow.
  const Row rows[] = {
      {0x47, 1, 0x46}, {0x47, -2, 0x03},   {0x47, 0, 0x47},         {0xFF, 0, 0xFF}, {0xFF, 3, 0xC0},
      {0x01, 3, 0x40}, {0x08, 5, 0x80},    {0x80, -10, 0x08},       {0x09, 1, 0x12}, {0x12, -1, 0x09},
      {0x00, 2, 0x00}, {0x47, kFar, 0x40}, {0xB8, -kFar - 1, 0x08},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shiftSplineBrailleMask(row.mask, row.shift), row.moved) << int(row.mask) << " by " << row.shift;
  }
}

// The plain spline at (n, frame), fitted to n, as the sound preset starts from it.
std::u32string plainCells(std::int64_t n, std::int64_t frame) { return cells(fitted(splineArt(n, frame), n)); }

TEST_F(SplineSoundTest, SilenceDrawsThePlainSpline) {
  AudioSnapshot quiet;
  quiet.CaptureAvailable = true;
  quiet.Level = 0.02;
  // Full bands with a level of 0.02 show that the level alone keeps the snapshot inactive.
  quiet.Bands.fill(1);
  for (const AudioSnapshot& s : {AudioSnapshot{}, quiet}) {
    for (const std::int64_t width : {1, 5, 11, 12, 40, 220}) {
      for (const std::int64_t frame : {0, 33, 7000}) {
        EXPECT_EQ(splineSoundArt(width, frame, s), fitted(splineArt(width, frame), width)) << width;
      }
    }
  }
}

TEST_F(SplineSoundTest, QuietMusicOnlyAddsTheHollowTracer) {
  // Amplitude 0.3 moves no dot (|0.3 × sin| rounds to 0) and band 0 thickens nothing.
  for (const std::int64_t n : {1, 7, 12, 41, 220}) {
    for (const std::int64_t frame : {0, 20, 5555}) {
      // The plain strip's own tracer is left in place, so the sound form may show two tracers at
      // once.
      std::u32string expected = plainCells(n, frame);
      const std::u32string drawn = cells(splineSoundArt(n, frame, activeSnapshot()));
      // Centroid 0.5 and balance 0: the tracer sits half-way along, 0.05 columns on per frame.
      const double w = static_cast<double>(n);
      // Adding 100 × w does not change the remainder but keeps fmod's argument positive. At width
      // 41 and frame 20 the sum is 20 + 1 + 4100, whose remainder is 21. The cast drops the
      // fraction.
      const auto tracer =
          static_cast<std::size_t>(std::fmod(0.5 * (w - 1) + 0.05 * static_cast<double>(frame) + 100 * w, w));
      expected[tracer] = U'◇';
      EXPECT_EQ(drawn, expected) << "n " << n << " frame " << frame;
    }
  }
}

TEST_F(SplineSoundTest, DotsMoveOnlyWithinTheirColumnAndLoudBandsThickenTheCurve) {
  AudioSnapshot moving = activeSnapshot(0.3, 1);  // amplitude 1.085: dots move, b < 0.52 keeps them thin
  AudioSnapshot loud = activeSnapshot(1, 0);      // b = 1: the shifted curve joins the original
  std::int64_t movedCells = 0;
  for (std::int64_t frame = 0; frame < 300; frame += 7) {
    const std::u32string plain = plainCells(120, frame);
    const std::u32string moved = cells(splineSoundArt(120, frame, moving));
    const std::u32string thick = cells(splineSoundArt(120, frame, loud));
    for (std::size_t i = 0; i < plain.size(); ++i) {
      // A tracer in one of the three strips hides the dots there, so the cell cannot be compared.
      if (!isBraille(plain[i]) || !isBraille(moved[i]) || !isBraille(thick[i])) continue;  // tracers
      const std::uint8_t before = maskOf(plain[i]);
      for (const std::uint8_t column : {kLeftColumn, kRightColumn}) {
        const std::uint8_t was = before & column;
        const std::uint8_t now = maskOf(moved[i]) & column;
        EXPECT_EQ(was == 0, now == 0) << "frame " << frame << " cell " << i;
        // Dots pushed against an edge share one place, so a column may lose dots but can never
        // gain them.
        EXPECT_LE(std::popcount(now), std::popcount(was)) << "dots only pile up";
        EXPECT_EQ(maskOf(thick[i]) & column & was, was) << "a thickened curve keeps every dot";
        // Thickening also stays inside columns that already had dots; it must not fill an empty
        // one.
        EXPECT_EQ((maskOf(thick[i]) & column) == 0, was == 0);
      }
      movedCells += moved[i] != plain[i];
    }
  }
  // Without real movement the checks above would hold trivially. The loop looks at 43 frames of
  // 120 cells, so 5160 is the most it could count.
  EXPECT_GT(movedCells, 1000);
}

TEST_F(SplineSoundTest, TracerFollowsCentroidAndBalanceAndTurnsSolidOnAStrongBeat) {
  struct Row {
    std::int64_t n;
    double centroid, balance;
    std::int64_t column;
  };
  // Columns are cut down, not rounded: 20 − 4.4 = 15.6 gives 15, and 20 − 3.2 = 16.8 gives 16. A
  // centroid that is not finite counts as 0, the far left of its range, so the tracer goes to 15;
  // a balance treated the same way lands in the middle.
  const Row rows[] = {
      {1, 0.5, 0, 0},      {2, 0.5, 0, 0},    {12, 0.5, 0, 5},     {41, 0.5, 0, 20},     {220, 0.5, 0, 109},
      {41, 0.0, 0, 15},    {41, 1.0, 0, 24},  {41, 0.5, 1, 23},    {41, 0.5, -1, 16},     // 20 ∓ 4.4, 20 ± 3.2
      {41, kNaN, 0, 15},   {41, kInf, 0, 15}, {41, 0.5, kNaN, 20}, {41, 0.5, -kInf, 20},  // not numbers: 0
      {41, 9.0, -9.0, 21},  // clamped to 1 and −1: 20 + 4.4 − 3.2
  };
  for (const Row& row : rows) {
    AudioSnapshot s = activeSnapshot();
    s.Centroid = row.centroid;
    s.Balance = row.balance;
    const std::u32string drawn = cells(splineSoundArt(row.n, 0, s));
    EXPECT_EQ(drawn[static_cast<std::size_t>(row.column)], U'◇')
        << "n " << row.n << " centroid " << row.centroid << " balance " << row.balance;
  }
  // 0.05 columns per frame: 20 frames move it one column on.
  EXPECT_EQ(cells(splineSoundArt(41, 20, activeSnapshot()))[21], U'◇');

  struct Beat {
    double strength;
    std::chrono::nanoseconds age;
    char32_t tracer;
  };
  // The tracer turns solid from strength 0.69 on, while the onset's age is at least 0 and below
  // 900 ms. The rows sit on both sides of these bounds.
  const Beat beats[] = {
      {0.69, 0ms, U'◆'},   {0.95, 899ms, U'◆'}, {0.68, 0ms, U'◇'},
      {0.95, 900ms, U'◇'}, {0.95, -1ms, U'◇'},  // not yet heard
  };
  for (const Beat& beat : beats) {
    const std::u32string drawn =
        cells(splineSoundArt(41, 0, withGeneralOnset(activeSnapshot(), beat.strength, beat.age, 0)));
    // Width 41 at frame 0 with centred values keeps the tracer at column 20, so only its glyph can
    // differ between rows.
    EXPECT_EQ(drawn[20], beat.tracer) << beat.strength << " at " << beat.age.count();
  }
  // The same strong, fresh onset in the bass region must leave the tracer hollow.
  AudioSnapshot bassOnly = withGeneralOnset(activeSnapshot(), 0.95, 0ms, 0);
  bassOnly.Onsets[0].Region = AudioRegion::bass;
  EXPECT_EQ(cells(splineSoundArt(41, 0, bassOnly))[20], U'◇');
}

}  // namespace
}  // namespace quorvex
