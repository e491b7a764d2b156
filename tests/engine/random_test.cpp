// SPDX-License-Identifier: MIT
#include "engine/random.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/registry.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using RandomTest = SeededEngineTest;

TEST(Mix64Test, MatchesSplitMix64AndFnv1a) {
  // The first two outputs of SplitMix64 seeded with 0 and 1 are the finaliser of 0 and 1.
  EXPECT_EQ(mix64(0), 0xe220a8397b1dcdafULL);
  // mix64 adds the SplitMix64 increment before it mixes; the shifts and multiplications alone
  // would turn 0 into 0.
  EXPECT_EQ(mix64(1), 0x910a2dec89025cc1ULL);
  EXPECT_EQ(animationNameHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(animationNameHash("a"), 0xaf63dc4c8601ec8cULL);
  // FNV-1a carries nothing but its running hash from byte to byte, so a name can be hashed in
  // parts, and a split before multi-byte characters makes no difference.
  EXPECT_EQ(continueNameHash(animationNameHash("short:"), "▁▂▃"), animationNameHash("short:▁▂▃"));
}

// Pins exact doubles: a change to the hash, to the way its inputs are combined or to the
// conversion to a fraction would redraw what is built on these values.
TEST_F(RandomTest, KnownValuesWithSeedZero) {
  struct Case {
    const char* name;
    std::uint64_t stream;
    std::int64_t index;
    std::uint64_t seed;
    double expected;
  };
  const Case cases[] = {
      {"aurora", 1, 0, 0, 0.8642109370370895},
      {"aurora", 1, 1, 0, 0.28328642058015063},
      {"radar", 7, -1, 0, 0.08892907669196326},      // negative index as two's complement
      {"radar", 7, -1, 0x1234, 0.7612863991625527},  // the seed changes the value
  };
  for (const Case& c : cases) {
    // The seed is global state that animationRandom reads at the call, so it has to be set before
    // both forms are drawn.
    animationSeed = c.seed;
    EXPECT_EQ(animationRandom(c.name, c.stream, c.index), c.expected) << c.name << " " << c.index;
    // A name hashed beforehand must draw the same value as the plain string.
    EXPECT_EQ(animationRandom(animationName(c.name), c.stream, c.index), c.expected);
  }
}

TEST_F(RandomTest, EventRandomShiftsTheStreamBy32BitGoldenRatio) {
  // The stream becomes stream + event × 2654435769, here 2 + 4 × 2654435769 = 10617743078. That no
  // longer fits 32 bits, so the sum has to be made in 64. Event 0 leaves the stream as it is.
  EXPECT_EQ(eventRandom("aurora", 2, 4, 9), animationRandom("aurora", 10617743078ULL, 9));
  EXPECT_EQ(eventRandom("aurora", 2, 5, 9), animationRandom("aurora", 13272178847ULL, 9));
  EXPECT_EQ(eventRandom("aurora", 2, 0, 9), animationRandom("aurora", 2, 9));
}

TEST_F(RandomTest, StaysBelowOneAcrossManyDraws) {
  for (std::int64_t i = -2000; i < 2000; ++i) {
    // Negative i wraps to a stream near 2^64, so both ends of the unsigned range are drawn from.
    const double value = animationRandom("constellation", static_cast<std::uint64_t>(i) * 31, i);
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
}

// A reader that hands out a fixed byte sequence in pieces of at most `chunk`, then fails or ends.
SeedByteReader scriptedReader(std::vector<std::uint8_t> bytes, std::size_t chunk, bool failAtEnd) {
  // The position is shared because copies of the reader must continue from the same byte, and
  // because the lambda's captures are const inside it. It is not rewound, so a reader serves one
  // run.
  auto offset = std::make_shared<std::size_t>(0);
  return [bytes, chunk, failAtEnd, offset](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
    if (*offset >= bytes.size()) {
      if (failAtEnd) return fail("random source broken");
      return std::size_t{0};
    }
    // A chunk of 3 over 8 bytes gives reads of 3, 3 and 2, so the caller has to go on reading
    // until it has all eight.
    const std::size_t n = std::min({chunk, buffer.size(), bytes.size() - *offset});
    std::memcpy(buffer.data(), bytes.data() + *offset, n);
    *offset += n;
    return n;
  };
}

TEST(AnimationSeedFromTest, ReadsEightLittleEndianBytesOrFallsBackToPidAndTime) {
  const std::int64_t time = 1'700'000'000'123'456'789;
  const std::int64_t pid = 4242;
  // The expected fallback is spelled out in unsigned arithmetic, where the product may wrap
  // without undefined behaviour.
  const std::uint64_t fallback =
      mix64((static_cast<std::uint64_t>(pid) * 0x9e3779b97f4a7c15ULL) ^ static_cast<std::uint64_t>(time));
  struct Case {
    const char* what;
    SeedByteReader reader;
    std::uint64_t expected;
  };
  const std::vector<std::uint8_t> counting{1, 2, 3, 4, 5, 6, 7, 8};
  // The first byte read is the lowest of the seed. Eight zero bytes count as no seed, and the
  // bytes of a short read are dropped rather than mixed into the fallback.
  const Case cases[] = {
      {"whole read", scriptedReader(counting, 8, false), 0x0807060504030201ULL},
      {"read in pieces", scriptedReader(counting, 3, false), 0x0807060504030201ULL},
      {"eight zero bytes", scriptedReader(std::vector<std::uint8_t>(8, 0), 8, false), fallback},
      {"short read then end", scriptedReader({1, 2, 3}, 8, false), fallback},
      {"short read then error", scriptedReader({1, 2, 3}, 8, true), fallback},
      {"error at once", scriptedReader({}, 8, true), fallback},
  };
  for (const Case& c : cases) EXPECT_EQ(animationSeedFrom(c.reader, time, pid), c.expected) << c.what;
}

TEST(AnimationSeedFromTest, FreshSeedsDiffer) {
  // Two draws from the kernel's source colliding would take 2^64 tries.
  EXPECT_NE(freshAnimationSeed(), freshAnimationSeed());
}

TEST_F(RandomTest, OrganicNoiseHitsTheLatticeAndIsSmoothBetween) {
  // Starting below zero checks that cells are found by floor: -2.5 lies between lattice points -3
  // and -2, while truncation would take -2 as its left end.
  for (std::int64_t i = -3; i < 40; ++i) {
    const double x = static_cast<double>(i);
    const double a = animationRandom("aurora", 20, i);
    const double b = animationRandom("aurora", 20, i + 1);
    // On a lattice point the noise is the draw itself, hence exact equality; halfway it is the
    // mean of two draws, which may differ in the last bits.
    EXPECT_EQ(organicNoise("aurora", 20, x), a);
    EXPECT_DOUBLE_EQ(organicNoise("aurora", 20, x + 0.5), (a + b) / 2);
    EXPECT_DOUBLE_EQ(signedOrganicNoise("aurora", 20, x), 2 * a - 1);
    const double quarter = organicNoise("aurora", 20, x + 0.25);
    // Between lattice points the noise never overshoots its two ends, whichever of them is the
    // larger.
    EXPECT_GE(quarter, std::min(a, b));
    EXPECT_LE(quarter, std::max(a, b));
  }
}

TEST_F(RandomTest, OrganicNoiseSurvivesExtremePositions) {
  for (const double x : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
    (void)organicNoise("radar", 1, x);  // must not be undefined behaviour (checked under UBSan)
  }
  // 9.3e18 lies just above the largest 64-bit integer, about 9.22e18, so the cell index cannot be
  // a plain cast.
  const double top = organicNoise("radar", 1, 9.3e18);
  EXPECT_GE(top, 0.0);
  EXPECT_LE(top, 1.0);
}

TEST_F(RandomTest, OrganicEventsRejectBadParameters) {
  struct Case {
    double spacing, minimum, maximum;
  };
  // In turn: zero spacing, negative spacing, a minimum of zero, and a maximum below the minimum.
  for (const Case& c : {Case{0, 10, 22}, Case{-5, 10, 22}, Case{41, 0, 22}, Case{41, 10, 5}}) {
    // One instant could fall into a gap between events and be empty by chance, so many are tried.
    for (double time = 0; time < 500; time += 7) {
      EXPECT_TRUE(organicEvents("aurora", 2, time, c.spacing, c.minimum, c.maximum).empty())
          << c.spacing << " " << c.minimum << " " << c.maximum;
    }
  }
}

TEST_F(RandomTest, OrganicEventsAreOrderedRunningAndShaped) {
  // Events of spacing 10 lasting 15 to 19 always overlap their neighbours.
  bool sawOverlap = false;
  for (double time = -100; time < 3000; time += 0.5) {
    const OrganicEventList events = organicEvents("aurora", 2, time, 10, 15, 19);
    // The order check below needs two events in one list; this flag proves that it really ran.
    sawOverlap = sawOverlap || events.size() > 1;
    for (std::size_t e = 0; e < events.size(); ++e) {
      const OrganicEvent& event = events[e];
      // Progress is half open: an event is listed from 0 and is gone once it would reach 1.
      ASSERT_GE(event.Progress, 0.0);
      ASSERT_LT(event.Progress, 1.0);
      EXPECT_DOUBLE_EQ(event.Envelope, std::sin(std::numbers::pi * event.Progress));
      if (e > 0) {
        EXPECT_LT(events[e - 1].Index, event.Index);
      }
    }
  }
  EXPECT_TRUE(sawOverlap);
}

TEST_F(RandomTest, OrganicEventWithEqualDurationsLastsExactlyThatLong) {
  // Slot j starts at j × spacing + r × spacing × 0.58: at that instant its progress is exactly 0
  // and it is included; it stays for exactly the duration when minimum equals maximum.
  const double spacing = 50;
  const double duration = 12;
  for (std::int64_t j = 1; j < 30; ++j) {
    // Repeats the start computation with the same draw and the same order of operations. The
    // checks below are exact to one representable double, so a regrouped product could fail them.
    const double start = static_cast<double>(j) * spacing + animationRandom("wave", 6, j) * spacing * 0.58;
    // Looks for slot j by its index, not by its place in the list.
    const auto at = [&](double time) {
      for (const OrganicEvent& event : organicEvents("wave", 6, time, spacing, duration, duration)) {
        if (event.Index == j) return true;
      }
      return false;
    };
    EXPECT_TRUE(at(start)) << j;
    // The instant checked is the largest double below the start, so inclusion begins exactly
    // there.
    EXPECT_FALSE(at(std::nextafter(start, 0.0))) << j;
    // The end is checked with a small margin because start + duration is rounded.
    EXPECT_TRUE(at(start + duration - 0.001)) << j;
    EXPECT_FALSE(at(start + duration + 0.001)) << j;
  }
  // Slot 1 starts before 50 + 29 = 79; slot 0 has ended by 29 + 12 = 41 and slot 2 starts no
  // earlier than 100, so slot 1 is the first entry.
  const OrganicEventList first = organicEvents("wave", 6, 50 + animationRandom("wave", 6, 1) * 50 * 0.58, 50, 12, 12);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].Progress, 0.0);
  EXPECT_EQ(first[0].Envelope, 0.0);
}

TEST_F(RandomTest, PseudoRandomIsTheSineHashAndIgnoresTheSeed) {
  const double expected = 0.9216903898159217;  // fract(sin(12.9898) × 43758.5453)
  animationSeed = 1;
  EXPECT_EQ(pseudoRandom(0, 0, 0), expected);
  animationSeed = 2;
  EXPECT_EQ(pseudoRandom(0, 0, 0), expected);
  for (std::int64_t column = 0; column < 220; ++column) {
    const double value = pseudoRandom(column, column / 5, 17.0);
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
  (void)pseudoRandom(std::numeric_limits<std::int64_t>::max(), 0, 0);  // no overflow in column + 1
}

TEST(WrappedDistanceTest, Table) {
  struct Case {
    double a, b, period, expected;
  };
  // On a circle of 10, the points 1 and 9 are 8 apart one way and 2 the other, and the shorter way
  // counts. A zero or negative period means no circle: the plain distance remains.
  const Case cases[] = {
      {1, 9, 10, 2}, {1, 9, 0, 8}, {9, 1, 10, 2}, {3, 3, 10, 0}, {0, 5, 10, 5}, {2.5, 0.5, -1, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(wrappedDistance(c.a, c.b, c.period), c.expected) << c.a << " " << c.b;
}

TEST(RampPickTest, DividesTheRampIntoEqualIntervals) {
  const std::u32string ramp = U"01234567";
  struct Case {
    double level;
    char32_t expected;
  };
  // Eight characters make intervals of 0.125: 0.8749 × 8 = 6.9992 picks index 6 and 0.875 × 8
  // picks 7. Level 1 would give 8 and is held at the last; levels below 0 and NaN pick the first.
  const Case cases[] = {
      {-5, U'0'},     {0, U'0'},     {0.1249, U'0'}, {0.125, U'1'}, {0.5, U'4'},
      {0.8749, U'6'}, {0.875, U'7'}, {1, U'7'},      {7, U'7'},     {std::nan(""), U'0'},
  };
  for (const Case& c : cases) EXPECT_EQ(rampPick(ramp, c.level), c.expected) << c.level;
  EXPECT_EQ(rampPick(std::u32string_view(U"x"), 0.99), U'x');
}

TEST(SaturatingFloorTest, Table) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    double value;
    std::int64_t expected;
  };
  // 2^63 is the first double too large for the result, while -2^63 still fits. The values near
  // 2^62 and the half at 3.5e15 are exact doubles, so the expected integers must be met without
  // rounding.
  const Case cases[] = {
      {0.0, 0},
      {2.9, 2},
      {-0.5, -1},
      {-2.0, -2},
      {0x1p63, kMax},
      {1e300, kMax},
      {-1e300, kMin},
      {std::numeric_limits<double>::infinity(), kMax},
      {-0x1p63, kMin},
      {std::nan(""), 0},
      {-1e-300, -1},
      {-0.0, 0},
      {0x1p62, std::int64_t{1} << 62},
      {-0x1p62 - 0x1p12, -(std::int64_t{1} << 62) - 4096},
      {0x1p62 - 0x1p9, (std::int64_t{1} << 62) - 512},
      {-3.5e15 - 0.5, -3'500'000'000'000'001},
  };
  for (const Case& c : cases) EXPECT_EQ(saturatingFloor(c.value), c.expected) << c.value;
}

TEST(RoundHalfAwayWithinTest, AgreesWithRoundHalfAwayClampedToTheLimit) {
  const double kInf = std::numeric_limits<double>::infinity();
  // 0.49999999999999994 is the largest double below one half: adding 0.5 rounds to 1, so rounding
  // by floor(x + 0.5) would give 1 instead of 0.
  const double values[] = {0.0,    -0.0,   0.49999999999999994,
                           0.5,    -0.5,   1.5,
                           -1.5,   2.4999, 2.5,
                           -2.5,   3.5,    4.5,
                           -4.5,   4.49,   7.0,
                           -7.0,   1e300,  -1e300,
                           kInf,   -kInf,  0x1p62,
                           -0x1p63};
  for (const std::int64_t limit : {0, 1, 3, 4, 5}) {
    for (const double value : values) {
      // Rounding comes before the limit: 4.5 becomes 5, which a limit of 4 then holds at 4. The
      // infinities end on the limits.
      EXPECT_EQ(roundHalfAwayWithin(value, limit), std::clamp(roundHalfAway(value), -limit, limit))
          << value << " within " << limit;
    }
    EXPECT_EQ(roundHalfAwayWithin(std::nan(""), limit), 0);
  }
  for (double x = -6; x < 6; x += 0.001)
    ASSERT_EQ(roundHalfAwayWithin(x, 5), std::clamp<std::int64_t>(roundHalfAway(x), -5, 5)) << x;
}

TEST(EuclideanRemainderTest, StaysOnTheCircle) {
  struct Case {
    double x, period, expected;
  };
  // -1e-18 + 220 rounds to 220 itself, which lies outside the half-open range, so the result has
  // to be 0.
  const Case cases[] = {
      {5.5, 4, 1.5}, {-1.5, 4, 2.5}, {-8, 4, 0}, {0, 4, 0}, {-1e-18, 220, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(euclideanRemainder(c.x, c.period), c.expected) << c.x;
  for (double x = -1e6; x < 1e6; x += 977.31) {
    const double r = euclideanRemainder(x, 37);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 37.0);
  }
}

}  // namespace
}  // namespace quorvex
