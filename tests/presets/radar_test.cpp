// SPDX-License-Identifier: MIT
#include "presets/radar.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

#include "presets/golden/radar.inc"

using namespace std::chrono_literals;

constexpr std::int64_t kPhases[] = {0, 1, 2, 3, 40, 41, 299, 1234, 77777, 1000003, 987654321987};

// The plain renderer of the family draws from width and phase alone; the sound renderer below also
// takes an audio snapshot.
std::string radarArt(std::int64_t width, std::int64_t phase) { return familyNamed("radar").plain(width, phase); }
// Decoded to code points, so that an index into the result is a column.
std::u32string radarSound(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return decodeUtf8(familyNamed("radar").sound(width, frame, s));
}

AudioSnapshot withOnset(AudioSnapshot s, AudioRegion region, std::chrono::nanoseconds age, double position,
                        std::uint64_t id = 5) {
  // withGeneralOnset has to run first, since the region and ID of the onset in slot 0 are replaced
  // afterwards. s is a copy, so the caller's snapshot stays as it was.
  s = withGeneralOnset(s, 0.95, age, position);
  s.Onsets[0].Region = region;
  s.Onsets[0].ID = id;
  return s;
}

using RadarTest = SeededEngineTest;

TEST_F(RadarTest, RadarHeadStaysOnTheStrip) {
  EXPECT_EQ(radarHeadPosition(0, 100), 0.0);
  EXPECT_EQ(radarHeadPosition(-4, 100), 0.0);
  for (const std::int64_t n : {1, 8, 9, 40, 220}) {
    for (const std::int64_t phase : kPhases) {
      const double head = radarHeadPosition(n, phase);
      EXPECT_GE(head, 0.0) << n << " " << phase;
      EXPECT_LT(head, static_cast<double>(n)) << n << " " << phase;
    }
  }
}

TEST_F(RadarTest, RadarHeadGlyphAndGridMarks) {
  const std::u32string sweep(glyphs.radarSweep.begin(), glyphs.radarSweep.end());
  int quietPhases = 0;
  for (std::int64_t phase = 0; phase < 2000; ++phase) {
    const std::int64_t n = 100;
    const std::u32string cells = decodeUtf8(radarArt(n, phase));
    const double head = radarHeadPosition(n, phase);
    // With a reach of 0.55 each head position marks one column, or two when it lies about midway,
    // such as 10 and 11 for 10.5.
    const auto nearHead = [&](std::int64_t c) { return wrappedDistance(static_cast<double>(c), head, 100) < 0.55; };
    const OrganicEventList events = organicEvents("radar", 4, static_cast<double>(phase), 29, 18, 34);
    const bool quiet =
        std::none_of(events.begin(), events.end(), [](const OrganicEvent& e) { return e.Envelope > 0.42; });
    for (std::int64_t c = 0; c < n; ++c) {
      const char32_t glyph = cells[static_cast<std::size_t>(c)];
      if (glyph == U'◆') continue;  // a blip outranks everything
      if (nearHead(c)) {
        // The glyph changes every three phases: 7 / 3 = 2 gives index 2, and phase 18 starts the
        // six glyphs again.
        EXPECT_EQ(glyph, sweep[static_cast<std::size_t>((phase / 3) % 6)]) << phase;
      } else {
        EXPECT_EQ(sweep.find(glyph), std::u32string::npos) << "the sweep glyph only marks the head";
        if (c % 11 == 0) {
          EXPECT_EQ(glyph, U'╋') << "column " << c << " phase " << phase;
        }
      }
    }
    if (quiet) {
      ++quietPhases;
      EXPECT_EQ(std::count(cells.begin(), cells.end(), U'◆'), 0) << phase;
    }
  }
  EXPECT_GT(quietPhases, 100);
}

TEST_F(RadarTest, RadarEchoStaysOnTheStripAfterHoursOfRunning) {
  // From phase ≈ 101 × n / 0.36 on the backward echo's dividend is negative. Were its position
  // left below zero, its wrapped distance would turn negative and light up most columns with its
  // trail; on the circle, head and echoes together light at most about 25 columns.
  for (const std::int64_t phase :
       {std::int64_t{70'000}, std::int64_t{1'000'000}, std::int64_t{123'456'789}, std::int64_t{98'765'432'101}}) {
    // 101 × 40 / 0.36 is about 11,200 and 101 × 220 / 0.36 about 61,700, so the first phase,
    // 70,000, is already past the turning point for both widths.
    for (const std::int64_t n : {40, 220}) {
      const std::u32string cells = decodeUtf8(radarArt(n, phase));
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(n));
      const auto lit = std::count_if(cells.begin(), cells.end(),
                                     [](char32_t glyph) { return glyph == U'═' || glyph == U'●' || glyph == U'◆'; });
      EXPECT_LE(lit, 25) << "n " << n << " phase " << phase;
    }
  }
}

TEST_F(RadarTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kRadarGolden); }

using RadarSoundTest = SoundPresetTest;

TEST_F(RadarSoundTest, FullBassMakesTheMiddleABlip) {
  // Strength 0.22 + 0.72 = 0.94 at the middle: ◆ on the middle cell of an odd strip. An even strip
  // has two middle cells half a cell off, at (1 − 0.5 / 1.15) × 0.94 ≈ 0.53: ● on both.
  AudioSnapshot bass = activeSnapshot();
  bass.Bass = 1;
  // The middle has to show its blip wherever the head happens to be at these frames.
  for (const std::int64_t frame : {0, 17, 1000003}) {
    for (const std::int64_t n : {9, 41, 219})
      EXPECT_EQ(radarSound(n, frame, bass)[static_cast<std::size_t>(n / 2)], U'◆') << n;
    for (const std::int64_t n : {8, 40, 220}) {
      const std::u32string cells = radarSound(n, frame, bass);
      EXPECT_EQ(cells.substr(static_cast<std::size_t>(n / 2 - 1), 2), U"●●") << n;
    }
  }
}

TEST_F(RadarSoundTest, TheHeadShowsItsSweepGlyphUnlessABlipOutranksIt) {
  const std::u32string sweep(glyphs.radarSweep.begin(), glyphs.radarSweep.end());
  AudioSnapshot s = withOnset(activeSnapshot(0.5, 0.5), AudioRegion::general, 200ms, 0.3);
  // Loud bass and treble and the onset put blips on the strip, so the head has something to
  // compete with.
  s.Bass = s.Treble = 0.7;
  int heads = 0;
  for (std::int64_t frame = 0; frame < 3000; frame += 7) {
    const std::u32string cells = radarSound(120, frame, s);
    const double head = radarHeadPosition(120, frame);
    for (std::int64_t j = 0; j < 120; ++j) {
      const char32_t cell = cells[static_cast<std::size_t>(j)];
      if (wrappedDistance(static_cast<double>(j), head, 120) < 0.55) {
        ++heads;
        // Unlike in the plain radar's test, ● may cover the head here as well as ◆.
        EXPECT_TRUE(cell == sweep[static_cast<std::size_t>((frame / 3) % 6)] || cell == U'◆' || cell == U'●') << frame;
      } else {
        EXPECT_EQ(sweep.find(cell), std::u32string::npos) << "a sweep glyph away from the head, frame " << frame;
      }
    }
  }
  // 429 frames are drawn, and the reach of 0.55 marks at least one column in each, so a head that
  // stays on the strip is counted at least 429 times.
  EXPECT_GT(heads, 400);
  // One glyph in the set: a steady head.
  glyphs.radarSweep = {U'◉'};
  // Sixty frames make 20 sweep steps, more than three rounds of six, so an index not reduced to
  // the size of the new set would show up.
  for (std::int64_t frame = 0; frame < 60; ++frame) {
    const std::u32string cells = radarSound(120, frame, s);
    const double head = radarHeadPosition(120, frame);
    for (std::int64_t j = 0; j < 120; ++j) {
      const char32_t cell = cells[static_cast<std::size_t>(j)];
      if (wrappedDistance(static_cast<double>(j), head, 120) < 0.55) {
        EXPECT_TRUE(cell == U'◉' || cell == U'◆' || cell == U'●') << frame;
      }
    }
    // sweep still holds the former glyphs, because it was copied before the set was replaced.
    for (const char32_t glyph : sweep) ASSERT_EQ(cells.find(glyph), std::u32string::npos);
  }
}

// The mean column of the blips an onset adds to the onset-free picture; NaN when it adds none.
double echoColumn(std::int64_t n, std::int64_t frame, const AudioSnapshot& withEcho) {
  // Both pictures are drawn at the same frame, so the head, its trail and the blips of the bands
  // cancel out and only the onset's changes are left.
  AudioSnapshot without = withEcho;
  without.OnsetCount = 0;
  const std::u32string base = radarSound(n, frame, without);
  const std::u32string cells = radarSound(n, frame, withEcho);
  double sum = 0;
  int count = 0;
  for (std::size_t j = 0; j < cells.size(); ++j) {
    // A cell with the same blip in both pictures is not counted, while a ● raised to ◆ is. New
    // blips at columns 99, 100 and 101 give a mean of 100.
    if ((cells[j] == U'◆' || cells[j] == U'●') && cells[j] != base[j]) {
      sum += static_cast<double>(j);
      ++count;
    }
  }
  return count == 0 ? std::nan("") : sum / count;
}

TEST_F(RadarSoundTest, EchoesDriftTowardTheirSideAsTheyAge) {
  const std::int64_t n = 201;  // half = 100
  AudioSnapshot s = activeSnapshot();
  s.LowMid = s.HighMid = 0.5;  // radius 2.35, so a faded echo still shows a blip
  for (const std::int64_t frame : {0, 33}) {
    // From the middle an echo drifts right: 0.06 × p × half, 2.4 columns at p = 0.4 (660 ms).
    const double fresh = echoColumn(n, frame, withOnset(s, AudioRegion::high, 0ns, 0));
    // p is the age as a share of the echo's life: 660 / 1650 = 0.4.
    const double aged = echoColumn(n, frame, withOnset(s, AudioRegion::high, 660ms, 0));
    EXPECT_NEAR(fresh, 100, 0.5);
    // An unbroken run of blips has its mean on a whole or half column, so 102.4 can't be met
    // exactly; the tolerance leaves room for that.
    EXPECT_NEAR(aged, 102.4, 0.75);
    // From the left it starts at half − 0.86 × half = 14 and drifts further left.
    const double leftFresh = echoColumn(n, frame, withOnset(s, AudioRegion::high, 0ns, -1));
    const double leftAged = echoColumn(n, frame, withOnset(s, AudioRegion::high, 660ms, -1));
    EXPECT_NEAR(leftFresh, 14, 0.5);
    EXPECT_NEAR(leftAged, 10, 0.75);
    // A NaN position counts as the middle.
    EXPECT_EQ(echoColumn(n, frame, withOnset(s, AudioRegion::high, 660ms, std::nan(""))), aged);
  }
}

TEST_F(RadarSoundTest, OnsetsThatLeaveNoEcho) {
  AudioSnapshot s = activeSnapshot();
  s.LowMid = s.HighMid = 0.5;
  // The onset that must vanish is fresh, so its age can't be the reason. The two copies have
  // higher IDs and later slots: at 2 s they are too old to show an echo themselves, yet they still
  // count as the two newest.
  AudioSnapshot third = withOnset(s, AudioRegion::general, 0ns, 0.5, 1);
  third.Onsets[1] = third.Onsets[2] = third.Onsets[0];
  third.Onsets[1].ID = 2;
  third.Onsets[2].ID = 3;
  third.Onsets[1].Age = third.Onsets[2].Age = 2s;
  third.OnsetCount = 3;
  const std::vector<std::pair<const char*, AudioSnapshot>> rows{
      {"at 1.65 s", withOnset(s, AudioRegion::general, 1650ms, 0.5)},
      {"from the future", withOnset(s, AudioRegion::general, -1ms, 0.5)},
      {"an unknown region", withOnset(s, AudioRegion{7}, 0ns, 0.5)},
      {"older than the two newest", third},
  };
  for (const auto& [label, snapshot] : rows) {
    EXPECT_TRUE(std::isnan(echoColumn(101, 12, snapshot))) << label;
  }
  // Just inside its life the same echo shows.
  EXPECT_FALSE(std::isnan(echoColumn(101, 12, withOnset(s, AudioRegion::general, 0ns, 0.5))));
}

TEST_F(RadarSoundTest, AWakeLongerThanAnyIntegerDrawsLikeOneLongerThanTheStrip) {
  // A wake of 6 + 8 × Bass columns: from a bass of about 1.2e18 its length no longer fits the
  // column arithmetic, yet it must draw what any wake far longer than the strip draws.
  AudioSnapshot s = activeSnapshot(0.3, 0.3);
  // Gives a wake of 8,000,006 columns, far longer than the widest strip here and still well within
  // 64 bits.
  s.Bass = 1e6;
  for (const std::int64_t width : {8, 40, 220}) {
    for (const std::int64_t frame : {0, 5, 1000003}) {
      const std::u32string longWake = radarSound(width, frame, s);
      // 8 × 1.2e18 = 9.6e18 is just over the largest signed 64-bit value, about 9.22e18, and 8
      // times the largest double is infinity. Converting such a value to an integer is undefined
      // in C++, so the length has to be limited while it is still a double.
      for (const double bass : {1.2e18, 1e19, 1e300, std::numeric_limits<double>::max()}) {
        AudioSnapshot huge = s;
        huge.Bass = bass;
        EXPECT_EQ(radarSound(width, frame, huge), longWake) << width << " " << frame << " " << bass;
      }
    }
  }
}

TEST_F(RadarSoundTest, WildSnapshotsStayOnTheStrip) {
  // The marks ╶ and ╴ belong to the short frames, which widths 1 and 7 reach.
  const std::u32string allowed = U" ·┄─═●◆╋◜◠◝◞◡◟╶╴";
  for (const double value : {1e12, -1e12, std::nan(""), std::numeric_limits<double>::infinity()}) {
    AudioSnapshot s = withOnset(activeSnapshot(0.5, value), AudioRegion::bass, 10ms, value);
    // Set after withOnset, which puts in a strength of 0.95.
    s.Onsets[0].Strength = value;
    s.Bass = s.LowMid = s.HighMid = s.Treble = value;
    for (const std::int64_t width : {1, 7, 8, 40, 220}) {
      const std::u32string cells = radarSound(width, 1000003, s);
      // The sound strip fills its width even at 7, where the plain radar gives a short frame of
      // three glyphs.
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(width)) << value;
      for (const char32_t c : cells) ASSERT_NE(allowed.find(c), std::u32string::npos) << value;
    }
  }
}

}  // namespace
}  // namespace quorvex
