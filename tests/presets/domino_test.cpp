// SPDX-License-Identifier: MIT
#include "presets/domino.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/random.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

#include "presets/golden/domino.inc"

// Checks the domino preset, plain and driven by sound, by drawing strips and reading single cells
// back. The columns of the stones come from dominoPositions and the timing from dominoCycleAt, so
// a test knows which cell to look at and what should stand there at a given phase. The sound tests
// draw the plain strip as well and compare the two cell by cell. Layout and picture both depend on
// the global animationSeed, so the seed has to be set before the stones are fetched and must stay
// the same until the strip is drawn.
constexpr char32_t kStanding = U'▮';
constexpr char32_t kFlat = U'━';
constexpr char32_t kImpact = U'•';
constexpr char32_t kGapMark = U'·';

std::string dominoArt(std::int64_t width, std::int64_t phase) { return familyNamed("domino").plain(width, phase); }
std::string dominoSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("domino").sound(width, frame, s);
}

// Needs at least two stones. The row is evenly spaced, so the first pair gives the gap of the
// whole row.
std::int64_t layoutGap(const DominoRow& stones) { return stones[1] - stones[0]; }

// A seed whose layout puts the stones `gap` columns apart.
std::uint64_t seedWithGap(std::int64_t gap) {
  // The search has no upper bound and ends only when a layout with this gap turns up, so ask only
  // for 2 or 3, the gaps the layout test finds. The global seed is left at the value returned, so
  // the caller's next layout already has the gap.
  for (std::uint64_t seed = 1;; ++seed) {
    animationSeed = seed;
    if (layoutGap(dominoPositions(40)) == gap) return seed;
  }
}

AudioOnset onsetAt(std::uint64_t id, AudioRegion region, double position, std::chrono::nanoseconds age,
                   double strength = 0.95) {
  // ID and Sequence get the same number, so a test about a missing ID has to clear or change them
  // itself. The default strength of 0.95 is high enough for the origin stone to show ▣; at 0.5 it
  // shows ▯.
  return {.ID = id, .Sequence = id, .Age = age, .Strength = strength, .Region = region, .Position = position};
}

AudioSnapshot withOnsets(AudioSnapshot s, std::initializer_list<AudioOnset> onsets) {
  // Starting again from zero replaces the onsets the snapshot already listed. Entries past the new
  // count keep their old values, and only the count hides them. The list must fit into Onsets, as
  // nothing here checks its length.
  s.OnsetCount = 0;
  for (const AudioOnset& onset : onsets) s.Onsets[static_cast<std::size_t>(s.OnsetCount++)] = onset;
  return s;
}

// The stone indices whose cells differ between two strips of the same width.
std::vector<std::int64_t> changedStones(const std::u32string& before, const std::u32string& after,
                                        const DominoRow& stones) {
  std::vector<std::int64_t> changed;
  // Only stone columns are compared, so sparks and marks in the gaps go unnoticed, and a test that
  // cares about them has to compare the strips as well. Both strips must reach the last stone. The
  // indices come out in ascending order, which the cascade test relies on.
  for (std::int64_t i = 0; i < stones.size(); ++i) {
    const auto column = static_cast<std::size_t>(stones[i]);
    if (before[column] != after[column]) changed.push_back(i);
  }
  return changed;
}

using DominoTest = SeededEngineTest;
using DominoSoundTest = SeededEngineTest;

TEST_F(DominoTest, AgreesWithTheReferenceModelGlyphForGlyph) { golden::expectGoldenStrips(kDominoGolden); }

TEST_F(DominoTest, NarrowStripsKeepTheirWidth) {
  // 191 and 192 are the last step of one cycle and the first of the next.
  for (const std::int64_t phase : {0, 7, 191, 192, 123456789}) {
    const std::u32string strip = cells(dominoArt(5, phase));
    ASSERT_EQ(strip.size(), 5u);
    EXPECT_EQ(strip.substr(3), U"  ");
    // Each glyph of the frame takes three bytes in UTF-8 and a space takes one, so the byte count
    // is three times the glyph count only when no padding is present.
    EXPECT_EQ(dominoArt(1, phase).size(), decodeUtf8(dominoArt(1, phase)).size() * 3) << "one glyph, no padding";
  }
}

TEST_F(DominoTest, StonesAreEvenlySpacedInsideTheStrip) {
  EXPECT_TRUE(dominoPositions(0).empty());
  EXPECT_TRUE(dominoPositions(-5).empty());
  std::set<std::int64_t> gaps;
  bool sawStoneSqueezedIntoTheLastColumn = false;
  // The seed picks both gap and offset, so many seeds are needed before both gaps and the squeezed
  // stone have turned up.
  for (std::uint64_t seed = 0; seed < 64; ++seed) {
    animationSeed = seed;
    const DominoRow one = dominoPositions(1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], 0);
    for (std::int64_t n = 1; n <= 60; ++n) {
      const DominoRow stones = dominoPositions(n);
      ASSERT_GE(stones.size(), 1);
      EXPECT_GE(stones[0], 0);
      EXPECT_LE(stones[stones.size() - 1], n - 1);
      if (stones.size() == 1) {
        // Either the offset leaves no room and the stone sits in the last column, or only one fits.
        sawStoneSqueezedIntoTheLastColumn = sawStoneSqueezedIntoTheLastColumn || (n > 1 && stones[0] == n - 1);
        // A lone stone has no gap, and layoutGap would read a second stone that does not exist.
        continue;
      }
      const std::int64_t gap = layoutGap(stones);
      gaps.insert(gap);
      EXPECT_LT(stones[0], gap) << "the offset is below the gap";
      // With a gap of 3 and an offset of 1, ten columns hold stones at 1, 4 and 7; the next would
      // be at 10, just past the last column, 9.
      EXPECT_GE(stones[stones.size() - 1] + gap, n) << "no room is left for another stone";
    }
  }
  // Equality works both ways: no other gap may occur, and both of these must have been seen.
  EXPECT_EQ(gaps, (std::set<std::int64_t>{2, 3}));
  EXPECT_TRUE(sawStoneSqueezedIntoTheLastColumn);
}

TEST(DominoNearestStone, TiesGoToTheEarlierStone) {
  // Stones at columns 2 and 4, so 3.0 is one column from each and makes the tie.
  const DominoRow twoAndFour(2, 2, 2);
  struct row {
    double x;
    std::int64_t nearest;
  };
  // The expected values are stone indices, not columns: 3.01 is nearer to column 4 and gives index
  // 1. Values far outside the row give the first or the last stone.
  for (const row r : {row{3.0, 0}, row{3.01, 1}, row{2.99, 0}, row{-50, 0}, row{1e12, 1}, row{4.0, 1}}) {
    EXPECT_EQ(nearestDominoPosition(twoAndFour, r.x), r.nearest) << r.x;
  }
  // An empty row gives -1, which must not be used as an index.
  EXPECT_EQ(nearestDominoPosition(DominoRow{}, 3.0), -1);
}

TEST_F(DominoTest, EveryCycleOf192StepsHasItsOwnTiming) {
  const DominoCycle last = dominoCycleAt(191);
  const DominoCycle next = dominoCycleAt(192);
  EXPECT_EQ(last.number, 0);
  EXPECT_EQ(last.t, 191);
  EXPECT_EQ(next.number, 1);
  EXPECT_EQ(next.t, 0);
  std::set<bool> fallDirections;
  std::set<bool> riseAgainst;
  std::set<std::int64_t> fallStarts;
  for (std::int64_t number = 0; number < 400; ++number) {
    // Steps 5 and 190 of one cycle must report the same timing, since it may depend on the cycle
    // number but not on the step. At their upper limits the start, fall and pause add up to 30 +
    // 98 + 30 = 158, which leaves at least 34 of the 192 steps for the rise.
    const DominoCycle cycle = dominoCycleAt(number * 192 + 5);
    EXPECT_EQ(cycle.number, number);
    EXPECT_EQ(cycle.t, 5);
    EXPECT_GE(cycle.fallStart, 14);
    EXPECT_LE(cycle.fallStart, 30);
    EXPECT_GE(cycle.fallDuration, 68);
    EXPECT_LE(cycle.fallDuration, 98);
    EXPECT_GE(cycle.pause, 12);
    EXPECT_LE(cycle.pause, 30);
    const DominoCycle sameCycle = dominoCycleAt(number * 192 + 190);
    EXPECT_EQ(sameCycle.fallStart, cycle.fallStart);
    EXPECT_EQ(sameCycle.riseFromFirst, cycle.riseFromFirst);
    fallDirections.insert(cycle.fallFromFirst);
    // Collects whether the two directions differ; two entries at the end mean that both the same
    // and the opposite direction occurred.
    riseAgainst.insert(cycle.riseFromFirst != cycle.fallFromFirst);
    fallStarts.insert(cycle.fallStart);
  }
  EXPECT_EQ(fallDirections.size(), 2u);
  EXPECT_EQ(riseAgainst.size(), 2u) << "the rise sometimes runs the other way";
  EXPECT_GT(fallStarts.size(), 10u);

  // The largest phase there is must still split into number and step without overflowing.
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  const DominoCycle far = dominoCycleAt(kLast);
  EXPECT_EQ(far.number, kLast / 192);
  EXPECT_EQ(far.t, kLast % 192);
  // 2^60 lies above kLast / 192, about 4.8e16, so the stagger is also checked for a cycle number
  // that no phase can reach.
  for (const std::int64_t cycle : {std::int64_t{0}, std::int64_t{1} << 60, kLast / 192}) {
    for (const std::uint64_t kind : {1u, 2u}) {
      const double stagger = dominoStoneStagger(cycle, 109, kind);
      EXPECT_GE(stagger, -0.28);
      EXPECT_LT(stagger, 0.28);
    }
  }
}

TEST_F(DominoTest, StonesStandBeforeTheFallAndLieFlatBeforeTheRise) {
  std::set<char32_t> glyphs;
  for (const std::uint64_t seed : {0x0ULL, 0x5eedULL, 0xdeadbeefcafebabeULL}) {
    animationSeed = seed;
    for (const std::int64_t n : {8, 41, 220}) {
      const DominoRow stones = dominoPositions(n);
      for (std::int64_t phase = 0; phase < 192 * 5; ++phase) {
        const std::u32string strip = cells(dominoArt(n, phase));
        ASSERT_EQ(strip.size(), static_cast<std::size_t>(n));
        glyphs.insert(strip.begin(), strip.end());
        const DominoCycle cycle = dominoCycleAt(phase);
        // With a start of 20, a fall of 80 and a pause of 15, stones must stand at steps 0 to 19
        // and lie flat at 100 to 114. On the steps in between and after, only the set of glyphs is
        // checked, because each stone moves at its own time.
        const std::int64_t fallEnd = cycle.fallStart + cycle.fallDuration;
        for (std::int64_t i = 0; i < stones.size(); ++i) {
          const char32_t stone = strip[static_cast<std::size_t>(stones[i])];
          if (cycle.t < cycle.fallStart) {
            ASSERT_EQ(stone, kStanding) << "phase " << phase;
          } else if (cycle.t >= fallEnd && cycle.t < fallEnd + cycle.pause) {
            ASSERT_EQ(stone, kFlat) << "phase " << phase;
          }
        }
      }
    }
  }
  // Equality also demands that every one of these glyphs was drawn at least once, so the seeds,
  // widths and five cycles above must be enough to show the rarer ones.
  EXPECT_EQ(glyphs, (std::set<char32_t>{U' ', U'▮', U'╱', U'╲', U'━', U'•', U'·'}));
}

TEST_F(DominoTest, ImpactMarksLandOnlyOnEmptyGroundBetweenStones) {
  for (const std::int64_t gap : {2, 3}) {
    // Sets the global seed too, so the layout below and every strip in the loop share this gap.
    animationSeed = seedWithGap(gap);
    const std::int64_t n = 60;
    const DominoRow stones = dominoPositions(n);
    std::int64_t marksBetweenStones = 0;
    for (std::int64_t phase = 0; phase < 192 * 8; ++phase) {
      const std::u32string strip = cells(dominoArt(n, phase));
      const DominoCycle cycle = dominoCycleAt(phase);
      for (std::int64_t i = 0; i + 1 < stones.size(); ++i) {
        for (std::int64_t c = stones[i] + 1; c < stones[i + 1]; ++c) {
          const char32_t cell = strip[static_cast<std::size_t>(c)];
          // The division rounds down. Stones at 4 and 6 put the mark at 5, the only column between
          // them; stones at 4 and 7 also put it at 5 and leave column 6 free for an impact.
          if (c == (stones[i] + stones[i + 1]) / 2) {
            ASSERT_EQ(cell, kGapMark) << "a gap mark is never covered";
            continue;
          }
          if (cell != kImpact) continue;
          ++marksBetweenStones;
          // Beside a falling stone that leans toward it.
          const DominoStoneMotion left = dominoStoneMotion(cycle, i, stones.size());
          const DominoStoneMotion right = dominoStoneMotion(cycle, i + 1, stones.size());
          // fromFirst means the fall runs toward the later stones, so a stone on the left hits
          // this column only with it set, and a stone on the right only with it clear.
          const bool fromLeft = c == stones[i] + 1 && left.state == DominoStone::falling && left.fromFirst;
          const bool fromRight = c == stones[i + 1] - 1 && right.state == DominoStone::falling && !right.fromFirst;
          EXPECT_TRUE(fromLeft || fromRight) << "phase " << phase << " column " << c;
        }
      }
    }
    if (gap == 2) {
      EXPECT_EQ(marksBetweenStones, 0) << "every column between stones holds a gap mark";
    } else {
      EXPECT_GT(marksBetweenStones, 0) << "the column without a gap mark takes the impact";
    }
  }
}

TEST_F(DominoSoundTest, NarrowSilentOrOnsetFreeStripsAreThePlainDomino) {
  // Loud in every respect, so each variant below shows that its one change alone is enough to
  // bring back the plain strip.
  AudioSnapshot loud = withGeneralOnset(activeSnapshot(0.9, 0.9), 0.95, 0ms, 0.5);
  loud.Bass = loud.LowMid = loud.Treble = 1;
  AudioSnapshot inactive = loud;
  inactive.Active = false;
  // withOnsets drops the fresh onset already in the list; left there, it would still start a
  // cascade. A negative age stands for an onset that has not begun yet.
  const AudioSnapshot notYet = withOnsets(loud, {onsetAt(9, AudioRegion::general, 0.5, -1ms)});
  const AudioSnapshot gone = withOnsets(loud, {onsetAt(9, AudioRegion::general, 0.5, 1050ms)});
  const AudioSnapshot countBelowZero = [&] {
    AudioSnapshot s = loud;
    // A negative count must be taken as an empty list, although the entries themselves are still
    // filled.
    s.OnsetCount = -2;
    return s;
  }();
  for (const std::int64_t frame : {0, 40, 100, 777777}) {
    EXPECT_EQ(dominoSoundArt(0, frame, loud), "");
    // Below 8 columns even the loud snapshot changes nothing, and the plain strip is already
    // padded to its width, so the two compare directly.
    for (std::int64_t width = 1; width < 8; ++width) {
      EXPECT_EQ(dominoSoundArt(width, frame, loud), dominoArt(width, frame)) << width;
    }
    for (const std::int64_t width : {8, 40, 220}) {
      for (const AudioSnapshot& s : {inactive, notYet, gone, countBelowZero}) {
        EXPECT_EQ(dominoSoundArt(width, frame, s), dominoArt(width, frame)) << width;
      }
      // The counterpart to the checks above: without it, a sound form that ignored its snapshot
      // would pass them.
      EXPECT_NE(dominoSoundArt(width, frame, loud), dominoArt(width, frame)) << width;
    }
  }
}

TEST_F(DominoSoundTest, AFreshOnsetMarksItsOriginStoneAndSparksOnItsOuterSide) {
  const std::int64_t n = 101;
  // The earliest fall starts at step 14, so step 3 comes before it whatever the seed.
  const std::int64_t frame = 3;  // every stone stands
  const DominoRow stones = dominoPositions(n);
  const std::u32string plain = cells(dominoArt(n, frame));
  struct row {
    AudioRegion region;
    double position;
    double strength;
    double treble;
    double anchor;  // of the strip
    char32_t origin;
    char32_t spark;  // right of the origin; a space: the plain cell stays
  };
  // General anchors are 0.5 + 0.34 * position, so 0.5 gives 0.67. Bass swings 0.7 times as far,
  // 0.5 + 0.238 = 0.738 at position 1, and high 0.82 times, 0.5 - 0.2788 = 0.2212 at position -1.
  // The last two rows have no spark, one for too little treble, the other for too weak an onset.
  const row rows[] = {
      {AudioRegion::general, 0.5, 0.95, 1.0, 0.67, U'▣', U'✦'},
      {AudioRegion::general, -1.0, 0.95, 0.4, 0.16, U'▣', U'•'},
      {AudioRegion::bass, 1.0, 0.95, 1.0, 0.738, U'▣', U'✦'},
      {AudioRegion::high, -1.0, 0.95, 1.0, 0.2212, U'▣', U'✦'},
      {AudioRegion::bass, -1.0, 0.5, 1.0, 0.262, U'▯', U'✦'},
      {AudioRegion::general, 0.9, 0.5, 0.9, 0.806, U'▯', U'•'},
      {AudioRegion::general, 0.9, 0.95, 0.29, 0.806, U'▣', U' '},
      {AudioRegion::general, 0.9, 0.17, 1.0, 0.806, U'▯', U' '},
  };
  for (const row& r : rows) {
    AudioSnapshot s = withOnsets(activeSnapshot(0.5, 0.5), {onsetAt(4, r.region, r.position, 0ns, r.strength)});
    s.Treble = r.treble;
    const std::u32string strip = cells(dominoSoundArt(n, frame, s));
    const std::int64_t origin = nearestDominoPosition(stones, static_cast<double>(n - 1) * r.anchor);
    const auto column = static_cast<std::size_t>(stones[origin]);
    EXPECT_EQ(strip[column], r.origin) << r.anchor;
    // The largest anchor, 0.806, lands near column 81 of 101, so the cell to the right of the
    // origin is always inside the strip.
    EXPECT_EQ(strip[column + 1], r.spark == U' ' ? plain[column + 1] : r.spark) << r.anchor;
    // At age 0 the reach is 0: no other stone moves and nothing else is drawn.
    EXPECT_EQ(changedStones(plain, strip, stones), std::vector<std::int64_t>{origin}) << r.anchor;
    // Putting the two expected cells back and comparing whole strips also covers the gap columns,
    // which changedStones does not look at.
    std::u32string rest = strip;
    rest[column] = plain[column];
    rest[column + 1] = plain[column + 1];
    EXPECT_EQ(rest, plain) << r.anchor;
  }
}

TEST_F(DominoSoundTest, ACentredSoundStartsAtItsOwnSeededStone) {
  const std::int64_t n = 201;
  const DominoRow stones = dominoPositions(n);
  const AudioSnapshot base = activeSnapshot(0.5, 0.5);
  // Finds the origin by its ▣, so it works only for onsets strong enough to show that glyph;
  // otherwise it returns -1.
  const auto originOf = [&](const AudioOnset& onset) {
    const std::u32string strip = cells(dominoSoundArt(n, 0, withOnsets(base, {onset})));
    for (std::int64_t i = 0; i < stones.size(); ++i) {
      if (strip[static_cast<std::size_t>(stones[i])] == U'▣') return i;
    }
    return std::int64_t{-1};
  };
  std::set<std::int64_t> origins;
  for (std::uint64_t id = 1; id <= 40; ++id) {
    const std::int64_t origin = originOf(onsetAt(id, AudioRegion::general, 0.02, 0ns));
    ASSERT_GE(origin, 0);
    origins.insert(origin);
    // Between 24 % and 76 % of the strip, give or take the nearest stone.
    EXPECT_GE(stones[origin], 0.24 * (n - 1) - 3);
    EXPECT_LE(stones[origin], 0.76 * (n - 1) + 3);
    EXPECT_EQ(originOf(onsetAt(id, AudioRegion::general, -0.039, 0ns)), origin) << "the same onset, the same stone";
    // A position that is not a number counts as a centred sound.
    for (const double unknown : {golden::kNaN, golden::kInf, -golden::kInf}) {
      EXPECT_EQ(originOf(onsetAt(id, AudioRegion::general, unknown, 0ns)), origin) << unknown;
    }
  }
  // Many different origins show that the ID really chooses the stone and that it is not one fixed
  // place near the middle.
  EXPECT_GT(origins.size(), 10u);
  // Without an ID the sequence picks the stone, and at least 1.
  AudioOnset noId = onsetAt(0, AudioRegion::general, 0.0, 0ns);
  noId.Sequence = 0;
  EXPECT_EQ(originOf(noId), originOf(onsetAt(1, AudioRegion::general, 0.0, 0ns)));
  noId.Sequence = 17;
  EXPECT_EQ(originOf(noId), originOf(onsetAt(17, AudioRegion::general, 0.0, 0ns)));
  // Off-centre from 0.04 on: the stereo position picks the stone.
  EXPECT_EQ(originOf(onsetAt(3, AudioRegion::general, 0.04, 0ns)),
            nearestDominoPosition(stones, (n - 1) * (0.5 + 0.34 * 0.04)));
}

TEST_F(DominoSoundTest, TheLastThreeOnsetsOfTheListCascade) {
  const std::int64_t n = 101;
  const DominoRow stones = dominoPositions(n);
  const AudioSnapshot base = activeSnapshot(0.5, 0.5);
  // Positions far enough apart that each onset marks its own stone.
  const double positions[] = {-0.9, -0.5, 0.1, 0.5, 0.9, -0.7, 0.3, 0.7};
  const auto markedStones = [&](const AudioSnapshot& s) {
    const std::u32string strip = cells(dominoSoundArt(n, 0, s));
    std::set<std::int64_t> marked;
    for (std::int64_t i = 0; i < stones.size(); ++i) {
      if (strip[static_cast<std::size_t>(stones[i])] == U'▣') marked.insert(i);
    }
    return marked;
  };
  // Repeats the anchor formula for general onsets. Neighbouring positions differ by 0.2, which is
  // 6.8 columns here and more than twice the widest gap, so no two share a stone. The smallest,
  // 0.1, is above the 0.04 below which a sound counts as centred.
  const auto originFor = [&](double position) {
    return nearestDominoPosition(stones, (n - 1) * (0.5 + 0.34 * position));
  };
  AudioSnapshot s = base;
  // All eight entries are filled once and only the count changes below, so an entry past the count
  // must stay undrawn even though it holds a valid onset.
  for (std::size_t k = 0; k < 8; ++k) s.Onsets[k] = onsetAt(k + 1, AudioRegion::general, positions[k], 0ns);
  struct row {
    std::int64_t onsetCount;
    std::set<std::size_t> cascading;  // indices into positions
  };
  // A count of 5 cascades entries 2, 3 and 4. A count of 12 is more than the eight entries filled
  // and acts like 8, giving 5, 6 and 7.
  for (const row& r :
       {row{1, {0}}, row{2, {0, 1}}, row{5, {2, 3, 4}}, row{8, {5, 6, 7}}, row{12, {5, 6, 7}}, row{0, {}}}) {
    s.OnsetCount = r.onsetCount;
    std::set<std::int64_t> expected;
    for (const std::size_t k : r.cascading) expected.insert(originFor(positions[k]));
    EXPECT_EQ(markedStones(s), expected) << "onset count " << r.onsetCount;
  }
}

TEST_F(DominoSoundTest, TheCascadeGrowsOutwardAndLeansAwayFromItsOrigin) {
  const std::int64_t n = 201;
  const DominoRow stones = dominoPositions(n);
  const std::u32string plain = cells(dominoArt(n, 0));
  AudioSnapshot base = activeSnapshot(0.5, 0.5);
  base.Bass = 0.3;
  base.LowMid = 0.3;
  base.Treble = 0;
  // The general anchor for position 0.5: 0.5 + 0.34 * 0.5 = 0.67, column 134 of 201.
  const std::int64_t origin = nearestDominoPosition(stones, (n - 1) * 0.67);
  std::int64_t previousFlat = 0;
  std::int64_t widest = 0;
  for (auto age = 200ms; age < 1050ms; age += 25ms) {
    const AudioSnapshot s = withOnsets(base, {onsetAt(5, AudioRegion::general, 0.5, age)});
    const std::u32string strip = cells(dominoSoundArt(n, 0, s));
    std::int64_t flat = 0;
    for (const std::int64_t i : changedStones(plain, strip, stones)) {
      const char32_t stone = strip[static_cast<std::size_t>(stones[i])];
      if (stone == kFlat) {
        ++flat;
        continue;
      }
      // The falling front leans away from the origin, the origin itself to the right.
      EXPECT_EQ(stone, i < origin ? U'╱' : U'╲') << "stone " << i << " age " << age.count();
    }
    const std::vector<std::int64_t> changed = changedStones(plain, strip, stones);
    if (changed.empty()) continue;  // the energy has run out
    // One unbroken run of stones around the origin.
    EXPECT_EQ(changed.back() - changed.front() + 1, static_cast<std::int64_t>(changed.size())) << age.count();
    EXPECT_LE(changed.front(), origin);
    EXPECT_GE(changed.back(), origin);
    // Relies on the ages rising from one pass to the next. A row that has returned to the plain
    // picture has left the loop body above and is not counted as shrinking.
    EXPECT_GE(flat, previousFlat) << "the cascade only grows, age " << age.count();
    previousFlat = flat;
    widest = std::max<std::int64_t>(widest, static_cast<std::int64_t>(changed.size()));
  }
  // Also makes sure the checks in the loop ran, since a cascade that never appeared would skip
  // them at every age.
  EXPECT_GT(widest, 20);

  // A strength or a bass out of all proportion knocks the row flat and costs one pass over it.
  AudioSnapshot huge = withOnsets(base, {onsetAt(6, AudioRegion::general, 0.5, 300ms, 1e12)});
  huge.Bass = 1e12;
  const std::u32string flattened = cells(dominoSoundArt(n, 0, huge));
  // Must stop the test on a wrong width, because the loop below indexes by stone column.
  ASSERT_EQ(flattened.size(), static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < stones.size(); ++i)
    EXPECT_EQ(flattened[static_cast<std::size_t>(stones[i])], kFlat) << i;
}

}  // namespace
}  // namespace quorvex
