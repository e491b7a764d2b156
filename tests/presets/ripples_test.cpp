// SPDX-License-Identifier: MIT
#include "presets/ripples.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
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

#include "presets/golden/ripples.inc"

using namespace std::chrono_literals;

std::string registeredRipplesArt(std::int64_t width, std::int64_t phase) {
  return familyNamed("ripples").plain(width, phase);
}
std::string registeredRipplesSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("ripples").sound(width, frame, s);
}

AudioSnapshot withOnset(AudioSnapshot s, AudioRegion region, std::chrono::nanoseconds age, double position,
                        std::uint64_t id = 9, double strength = 0.95) {
  s = withGeneralOnset(s, strength, age, position);
  s.Onsets[0].Region = region;
  s.Onsets[0].ID = id;
  return s;
}

// The mean column of the cells that show a ring accent, or NaN when none does.
double accentCentre(const std::u32string& cells) {
  double sum = 0;
  int count = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == U'◉' || cells[i] == U'◎') {
      sum += static_cast<double>(i);
      ++count;
    }
  }
  return count == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / count;
}

using RipplesTest = SeededEngineTest;

// Raising only the cells near each ring draws what raising every cell draws, glyph for glyph.
TEST_F(RipplesTest, TheFastPathDrawsWhatTheStepsDraw) {
  EXPECT_EQ(expectFastPathDrawsTheSteps(ripplesArtFast, ripplesArt), 3 * 11 * 800);

  // Rings of every region, young and old, from both sides, at ordinary and absurd strengths,
  // alone and with a second ring of another region.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<AudioSnapshot> snapshots{activeSnapshot(0.4, 0.5)};
  for (const AudioRegion region : {AudioRegion::general, AudioRegion::bass, AudioRegion::high}) {
    for (const std::chrono::nanoseconds age :
         std::initializer_list<std::chrono::nanoseconds>{0ns, 40ms, 300ms, 1100ms, 2050ms}) {
      for (const double strength : {0.25, 0.95}) {
        snapshots.push_back(withOnset(activeSnapshot(), region, age, strength > 0.5 ? -0.7 : 0.4, 9, strength));
      }
    }
    for (const double absurd : {nan, inf, -inf, 1e300, -3.0}) {
      snapshots.push_back(withOnset(activeSnapshot(), region, 100ms, 0.2, 9, absurd));
    }
    AudioSnapshot two = withOnset(activeSnapshot(), region, 80ms, nan, 4, 0.8);
    two.Onsets[1] = {5, 2, 500ms, 0.9, region == AudioRegion::bass ? AudioRegion::high : AudioRegion::bass, 0.6};
    two.OnsetCount = 2;
    snapshots.push_back(two);
  }
  EXPECT_EQ(expectSoundFastPathDrawsTheSteps(ripplesSoundArtFast, ripplesSoundArt, snapshots),
            3 * 11 * 40 * static_cast<int>(snapshots.size()));
}

TEST_F(RipplesTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kRipplesGolden); }

TEST_F(RipplesTest, TheStillPondNarrowFrameIsBlank) {
  // The fourth narrow frame is three spaces: at some phase a narrow strip is all blank.
  bool sawBlank = false;
  for (std::int64_t phase = 0; phase < 200 && !sawBlank; ++phase) sawBlank = registeredRipplesArt(2, phase) == "  ";
  EXPECT_TRUE(sawBlank);
}

TEST_F(RipplesTest, RingEdgesAlternateWithTheColumn) {
  // A faint ring cell is ╴ in even columns and ╶ in odd ones, so a ring's rim reads as a dashed arc.
  int edges = 0;
  for (std::int64_t phase = 0; phase < 1500; phase += 3) {
    const std::u32string cells = decodeUtf8(registeredRipplesArt(97, phase));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i] == U'╴') {
        EXPECT_EQ(i % 2, 0u) << phase;
      } else if (cells[i] == U'╶') {
        EXPECT_EQ(i % 2, 1u) << phase;
      }
      edges += cells[i] == U'╴' || cells[i] == U'╶';
    }
  }
  EXPECT_GT(edges, 100);
}

using RipplesSoundTest = SoundPresetTest;

TEST_F(RipplesSoundTest, NarrowStripsDrawThePlainPondWhateverPlays) {
  const AudioSnapshot loud = withOnset(activeSnapshot(1, 1), AudioRegion::bass, 0ns, 0);
  for (const std::int64_t frame : {0, 41, 1000003}) {
    for (const std::int64_t width : {1, 3, 7}) {
      EXPECT_EQ(registeredRipplesSoundArt(width, frame, loud), fitted(registeredRipplesArt(width, frame), width))
          << width;
    }
    // From eight columns on the stone's splash shows.
    EXPECT_NE(registeredRipplesSoundArt(8, frame, loud), registeredRipplesArt(8, frame));
  }
}

TEST_F(RipplesSoundTest, OnsetsThatDrawNoRing) {
  // Each of these leaves exactly the plain pond: aged out at its region's life, from the future,
  // a region the meter does not make, or older than the two newest entries.
  AudioSnapshot third = withOnset(activeSnapshot(), AudioRegion::bass, 0ns, 0, 1);
  third.Onsets[1] = third.Onsets[0];
  third.Onsets[1].Age = 3s;
  third.Onsets[1].ID = 2;
  third.Onsets[2] = third.Onsets[1];
  third.Onsets[2].ID = 3;
  third.OnsetCount = 3;
  AudioSnapshot negativeCount = withOnset(activeSnapshot(), AudioRegion::bass, 0ns, 0);
  negativeCount.OnsetCount = -2;
  const std::vector<std::pair<const char*, AudioSnapshot>> rows{
      {"bass at 2.1 s", withOnset(activeSnapshot(), AudioRegion::bass, 2100ms, 0)},
      {"high at 1.2 s", withOnset(activeSnapshot(), AudioRegion::high, 1200ms, 0)},
      {"general at 1.55 s", withOnset(activeSnapshot(), AudioRegion::general, 1550ms, 0)},
      {"from the future", withOnset(activeSnapshot(), AudioRegion::general, -1ns, 0)},
      {"unknown region", withOnset(activeSnapshot(), AudioRegion{3}, 0ns, 0)},
      {"fresh but third newest", third},
      {"negative onset count", negativeCount},
  };
  for (const auto& [label, s] : rows) {
    for (const std::int64_t frame : {0, 77, 1000003}) {
      EXPECT_EQ(registeredRipplesSoundArt(90, frame, s), registeredRipplesArt(90, frame))
          << label << " frame " << frame;
    }
  }
  // Just inside its life the same onset still rings somewhere (or splashes).
  bool rang = false;
  for (std::int64_t frame = 0; frame < 50 && !rang; ++frame) {
    rang = registeredRipplesSoundArt(90, frame, withOnset(activeSnapshot(), AudioRegion::bass, 100ms, 0)) !=
           registeredRipplesArt(90, frame);
  }
  EXPECT_TRUE(rang);
}

TEST_F(RipplesSoundTest, AFreshStoneSplashesAtItsCentreAndRingsSpreadWithAge) {
  const std::int64_t n = 201;
  for (const AudioRegion region : {AudioRegion::bass, AudioRegion::high, AudioRegion::general}) {
    // Age 0: radius 0, a splash of the full strength, so its middle is a strong accent.
    const std::u32string fresh =
        decodeUtf8(registeredRipplesSoundArt(n, 5, withOnset(activeSnapshot(), region, 0ns, 0)));
    const double centre = accentCentre(fresh);
    ASSERT_FALSE(std::isnan(centre));
    EXPECT_EQ(fresh[static_cast<std::size_t>(std::lround(centre))], U'◉') << static_cast<int>(region);
    // Later the accents form a ring around the same centre, further out.
    const std::u32string later =
        decodeUtf8(registeredRipplesSoundArt(n, 5, withOnset(activeSnapshot(), region, 500ms, 0)));
    std::int64_t widest = 0;
    for (std::size_t i = 0; i < later.size(); ++i) {
      if (later[i] == U'◎' || later[i] == U'◉') {
        widest = std::max<std::int64_t>(widest, std::abs(static_cast<std::int64_t>(i) - std::lround(centre)));
      }
    }
    EXPECT_GT(widest, 12) << static_cast<int>(region);
    const char32_t middle = later[static_cast<std::size_t>(std::lround(centre))];
    EXPECT_TRUE(middle != U'◉' && middle != U'◎') << "the splash is over at 500 ms";
  }
}

TEST_F(RipplesSoundTest, StonesLeanTowardTheirStereoSide) {
  // A bass stone moves by 0.05 × position of the strip, a high one by 0.14, a general one by 0.1.
  const std::int64_t n = 201;
  struct row {
    AudioRegion region;
    double shift;
  };
  for (const row r : {row{AudioRegion::bass, 0.05}, row{AudioRegion::high, 0.14}, row{AudioRegion::general, 0.1}}) {
    // An id whose base centre keeps both sides inside the clamp to [0.06, 0.94].
    std::uint64_t id = 1;
    while (true) {
      const double c = 0.12 + 0.76 * eventRandom("ripples_sound_center", 1, 1, static_cast<std::int64_t>(id));
      const double base = r.region == AudioRegion::bass ? 0.075 + 0.85 * c : c;
      if (base - r.shift > 0.07 && base + r.shift < 0.93) break;
      ++id;
    }
    const auto centreAt = [&](double position) {
      return accentCentre(
          decodeUtf8(registeredRipplesSoundArt(n, 3, withOnset(activeSnapshot(), r.region, 0ns, position, id))));
    };
    EXPECT_NEAR(centreAt(1) - centreAt(-1), 2 * r.shift * (n - 1), 1.5) << static_cast<int>(r.region);
    // Beyond ±1 the position is clamped; NaN and infinity count as the middle.
    EXPECT_EQ(centreAt(7), centreAt(1));
    EXPECT_EQ(centreAt(std::numeric_limits<double>::quiet_NaN()), centreAt(0));
    EXPECT_EQ(centreAt(-std::numeric_limits<double>::infinity()), centreAt(0));
  }
}

}  // namespace
}  // namespace quorvex
