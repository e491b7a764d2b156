// SPDX-License-Identifier: MIT
#include "presets/comet.hpp"

#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/comet.inc"

using namespace std::chrono_literals;
using golden::kInf;
using golden::kNaN;

std::string cometArt(std::int64_t width, std::int64_t phase) { return familyNamed("comet").plain(width, phase); }
std::string cometSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("comet").sound(width, frame, s);
}

using CometTest = SeededEngineTest;
using CometSoundTest = SoundPresetTest;

TEST_F(CometTest, AgreesWithTheIndependentModelGlyphForGlyph) { golden::expectGoldenStrips(kCometGolden); }

// The first event index of layer 1 whose spark draw is above (or not above) the spark threshold.
std::int64_t eventWithSpark(bool spark) {
  for (std::int64_t index = 0;; ++index) {
    if ((eventRandom("comet", 1, 22, index) > 0.46) == spark) return index;
  }
}

std::u32string drawn(const cometHead& comet, bool dottedTrail, std::int64_t n = 20) {
  RuneStrip cells(n);
  drawComet(cells, comet, dottedTrail);
  return decodeUtf8(cells.encode());
}

TEST_F(CometTest, TrailsFadeOverTheirLengthAndStopAtTheEdges) {
  const OrganicEvent sparking{.Index = eventWithSpark(true), .Progress = 0.5, .Envelope = 1};
  const OrganicEvent quiet{.Index = eventWithSpark(false), .Progress = 0.5, .Envelope = 1};
  const auto comet = [](std::int64_t pos, std::int64_t dir, const OrganicEvent& event) {
    return cometHead{.pos = pos, .dir = dir, .length = 10, .head = U'☄', .event = event, .stream = 1};
  };
  struct Case {
    const char* what;
    cometHead comet;
    bool dotted;
    std::u32string strip;
  };
  const Case cases[] = {
      // Nine trail cells fade from 0.9 to 0.1 of the trail ramp; the spark sits beside the j = 2 cell.
      {"flying right", comet(10, 1, sparking), false, U" ··░░▒▒▒▓✶☄         "},
      {"flying right without a spark", comet(10, 1, quiet), false, U" ··░░▒▒▒▓▓☄         "},
      {"the second comet of a frame", comet(10, 1, sparking), true, U" ··░░·▒▒▓✶☄         "},
      // For a comet flying left the next trail cell is drawn over its spark.
      {"flying left", comet(5, -1, sparking), false, U"     ☄▓▓▒▒▒░░··     "},
      // The j = 2 cell is off the strip, so is its spark: column 0 keeps its trail.
      {"entering from the left", comet(1, 1, sparking), false, U"▓☄                  "},
      // Only the tail is on the strip; a spark beside the last column would be off it.
      {"leaving on the right", comet(21, 1, sparking), false, U"            ··░░▒▒▒▓"},
      {"wholly before the strip", comet(-1, 1, sparking), false, std::u32string(20, U' ')},
      {"far behind the strip", comet(-30, -1, sparking), false, std::u32string(20, U' ')},
      {"wholly past the strip", comet(30, 1, sparking), false, std::u32string(20, U' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn(c.comet, c.dotted), c.strip) << c.what;

  // A dim event dims the whole trail: 1.7 × 0.2 of the fade.
  const OrganicEvent dim{.Index = quiet.Index, .Progress = 0.05, .Envelope = 0.2};
  EXPECT_EQ(drawn(comet(10, 1, dim), false), U" ·······░░☄         ");
  // One trail glyph draws every trail cell.
  glyphs.cometTrail = {U'='};
  EXPECT_EQ(drawn(comet(10, 1, sparking), false), U" ========✶☄         ");
}

TEST_F(CometTest, FullStripsDrawOnlyTheirGlyphs) {
  const std::u32string allowed = U" ·░▒▓☄✦✧✶";
  std::set<char32_t> seen;
  for (const std::int64_t width : {8, 9, 31, 120, 220}) {
    for (std::int64_t phase = 0; phase < 3000; phase += 7) {
      for (const char32_t glyph : decodeUtf8(cometArt(width, phase))) {
        ASSERT_NE(allowed.find(glyph), std::u32string::npos) << "U+" << std::hex << static_cast<std::uint32_t>(glyph);
        seen.insert(glyph);
      }
    }
  }
  EXPECT_EQ(seen, std::set<char32_t>(allowed.begin(), allowed.end()));

  glyphs.cometTrail = {U'='};
  bool sawTrail = false;
  for (std::int64_t phase = 0; phase < 500; ++phase) {
    const std::u32string strip = decodeUtf8(cometArt(120, phase));
    ASSERT_EQ(strip.find_first_of(U"░▒▓"), std::u32string::npos) << phase;
    sawTrail = sawTrail || strip.find(U'=') != std::u32string::npos;
  }
  EXPECT_TRUE(sawTrail);
}

TEST_F(CometTest, PhaseZeroShowsCometsAlreadyInFlight) {
  // At phase 0 only events of the slots before 0 can be running; some seeds must show one.
  int inFlight = 0;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    animationSeed = seed;
    inFlight += decodeUtf8(cometArt(120, 0)).find_first_of(U"☄✦✧✶░▒▓") != std::u32string::npos ? 1 : 0;
  }
  EXPECT_GT(inFlight, 0);
}

TEST_F(CometSoundTest, InactiveSnapshotsDrawThePlainComet) {
  AudioSnapshot quiet = withGeneralOnset(AudioSnapshot{}, 0.9, 10ms, 0);  // capture running, nothing audible
  quiet.CaptureAvailable = true;
  quiet.Bands.fill(0.9);
  for (const std::int64_t width : {1, 5, 7, 8, 40, 220, 300}) {
    for (const std::int64_t frame : {0, 13, 400, 1000000}) {
      EXPECT_EQ(cometSoundArt(width, frame, AudioSnapshot{}),
                fitted(cometArt(width, frame), std::min<std::int64_t>(width, 220)));
      EXPECT_EQ(cometSoundArt(width, frame, quiet), fitted(cometArt(width, frame), std::min<std::int64_t>(width, 220)));
    }
  }
}

TEST_F(CometSoundTest, BandsBrightenEachGlyphOneStep) {
  struct Case {
    double band;
    std::u32string from;
    std::u32string to;
  };
  const Case cases[] = {
      {1.0, U"·░▒▓", U"░▒▓▓"},
      {0.6, U"·░▒▓", U"░▒▒▓"},
      {0.4, U"·░▒▓", U"░░▒▓"},
      {0.3, U"·░▒▓", U"·░▒▓"},
  };
  for (const Case& c : cases) {
    for (std::int64_t frame = 0; frame < 600; frame += 37) {
      const std::u32string plain = cells(cometArt(90, frame));
      const std::u32string lit = cells(cometSoundArt(90, frame, activeSnapshot(c.band, 0)));
      for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto step = c.from.find(plain[i]);
        if (step != std::u32string::npos) {
          // A particle may still land on a cell that stayed ·.
          if (lit[i] != c.to[step]) {
            EXPECT_TRUE(c.to[step] == U'·' && lit[i] == U'∙') << c.band << " column " << i;
          }
        } else if (plain[i] == U' ') {
          EXPECT_TRUE(lit[i] == U' ' || lit[i] == U'·' || lit[i] == U'∙') << "only particles fill a gap";
        } else {
          EXPECT_EQ(lit[i], plain[i]) << "heads and sparks stay";
        }
      }
    }
  }
}

TEST_F(CometSoundTest, BeatPulseTurnsDotsIntoBigOrSmallDots) {
  for (const auto& [strength, dot, other] : {std::tuple{0.9, U'●', U'•'}, std::tuple{0.5, U'•', U'●'}}) {
    int pulsed = 0;
    for (std::int64_t frame = 0; frame < 600; frame += 11) {
      const std::u32string plain = cells(cometArt(120, frame));
      const std::u32string beat =
          cells(cometSoundArt(120, frame, withGeneralOnset(activeSnapshot(), strength, 0ns, 0)));
      for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_NE(beat[i], other) << strength;
        if (beat[i] != dot) continue;
        ++pulsed;
        EXPECT_TRUE(plain[i] == U'·' || plain[i] == U' ') << "only dots and gaps pulse";
      }
    }
    EXPECT_GT(pulsed, 0) << strength;
  }
}

AudioSnapshot withBassOnset(AudioSnapshot s, std::uint64_t id, std::chrono::nanoseconds age, double position,
                            double strength = 0.9) {
  s.Onsets[static_cast<std::size_t>(s.OnsetCount)] = {
      .ID = id, .Sequence = 1, .Age = age, .Strength = strength, .Region = AudioRegion::bass, .Position = position};
  ++s.OnsetCount;
  return s;
}

// The column of the sound comet's head, found against the same frame without the onset; nothing
// when no comet flies.
std::optional<std::int64_t> bassCometHead(std::int64_t n, std::int64_t frame, const AudioSnapshot& with,
                                          const AudioSnapshot& without) {
  const std::u32string a = cells(cometSoundArt(n, frame, with));
  const std::u32string b = cells(cometSoundArt(n, frame, without));
  std::optional<std::int64_t> head;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == U'☄' && b[i] != U'☄') {
      EXPECT_FALSE(head.has_value()) << "two heads";
      head = static_cast<std::int64_t>(i);
    }
  }
  return head;
}

// A frame whose plain strip has no comet head of its own.
std::int64_t frameWithoutPlainComet(std::int64_t n) {
  for (std::int64_t frame = 0;; ++frame) {
    if (cells(cometArt(n, frame)).find_first_of(U"☄✦✧✶") == std::u32string::npos) return frame;
  }
}

TEST_F(CometSoundTest, BassCometsFlyAcrossInTheirFlightTime) {
  const std::int64_t n = 41;
  const std::int64_t frame = frameWithoutPlainComet(n);
  struct Case {
    const char* what;
    double centroid;
    std::uint64_t id;
    std::chrono::nanoseconds age;
    double position;
    std::optional<std::int64_t> head;
  };
  const Case cases[] = {
      // Centroid 0.5: 2 s to cross.
      {"centred, odd ID: left to right", 0.5, 7, 0ns, 0.0, 0},
      {"centred, even ID: right to left", 0.5, 8, 0ns, 0.0, 40},
      {"just right of centre is still centred", 0.5, 8, 0ns, 0.05, 40},
      {"right of centre flies left to right", 0.5, 8, 0ns, 0.3, 0},
      {"left of centre flies right to left", 0.5, 7, 0ns, -0.3, 40},
      {"halfway", 0.5, 7, 1s, 0.0, 20},
      {"halfway back", 0.5, 8, 1s, 0.0, 20},
      {"NaN position counts as centred", 0.5, 7, 0ns, kNaN, 0},
      {"infinite position counts as centred", 0.5, 8, 0ns, -kInf, 40},
      {"last moment", 0.5, 7, 2s - 1ns, 0.0, 40},
      {"gone at the flight time", 0.5, 7, 2s, 0.0, std::nullopt},
      {"not yet visible", 0.5, 7, -1ns, 0.0, std::nullopt},
      // Bright sound crosses in 1.6 s, dull sound in 2.4 s.
      {"centroid 1", 1.0, 7, 1600ms - 1ns, 0.0, 40},
      {"centroid 1, gone", 1.0, 7, 1600ms, 0.0, std::nullopt},
      {"centroid 0", 0.0, 7, 2400ms - 1ns, 0.0, 40},
      {"centroid 0, gone", 0.0, 7, 2400ms, 0.0, std::nullopt},
      {"centroid beyond 1 is 1", 4.0, 7, 1600ms, 0.0, std::nullopt},
      {"NaN centroid counts as 0", kNaN, 7, 2300ms, 0.0, 40},
  };
  for (const Case& c : cases) {
    AudioSnapshot base = activeSnapshot();
    base.Centroid = c.centroid;
    EXPECT_EQ(bassCometHead(n, frame, withBassOnset(base, c.id, c.age, c.position), base), c.head) << c.what;
  }
  // Only a bass onset launches a comet.
  AudioSnapshot high = withBassOnset(activeSnapshot(), 7, 0ns, 0.0);
  high.Onsets[0].Region = AudioRegion::high;
  EXPECT_EQ(bassCometHead(n, frame, high, activeSnapshot()), std::nullopt);
}

TEST_F(CometSoundTest, BassCometTailFadesAndSparks) {
  const std::int64_t n = 41;
  const std::int64_t frame = frameWithoutPlainComet(n);
  // Halfway (t = 0.5) the intensity is 0.82 × 0.9; the three tail cells weigh 1/4, 2/4 and 3/4 of it.
  const AudioSnapshot calm = withBassOnset(activeSnapshot(), 7, 1s, 0.0);
  const std::u32string strip = cells(cometSoundArt(n, frame, calm));
  EXPECT_EQ(strip.substr(17, 4), U"░░▒☄");

  struct Case {
    double treble;
    std::set<std::int64_t> sparks;  // tail columns 8 to 19 that hold ✦
  };
  // A loud level makes the tail 12 cells long (columns 8 to 19). Sparks sit where
  // (column + frame / 5 + ID) is a multiple of max(11 − rnd(4 × treble), 5).
  const auto multiplesOf = [&](std::int64_t every) {
    std::set<std::int64_t> columns;
    for (std::int64_t c = 8; c <= 19; ++c) {
      if ((c + frame / 5 + 7) % every == 0) columns.insert(c);
    }
    return columns;
  };
  const Case cases[] = {
      {0.35, {}},
      {0.9, multiplesOf(7)},
      {1e12, multiplesOf(5)},
  };
  for (const Case& c : cases) {
    AudioSnapshot loud = withBassOnset(activeSnapshot(0, 1), 7, 1s, 0.0);
    loud.Treble = c.treble;
    const std::u32string tail = cells(cometSoundArt(n, frame, loud)).substr(8, 13);
    std::set<std::int64_t> sparks;
    for (std::int64_t c2 = 0; c2 < 12; ++c2) {
      if (tail[static_cast<std::size_t>(c2)] == U'✦') sparks.insert(c2 + 8);
    }
    EXPECT_EQ(sparks, c.sparks) << c.treble;
    EXPECT_EQ(tail.back(), U'☄');
  }
}

TEST_F(CometSoundTest, OneColumnShowsOnlyTheHead) {
  const AudioSnapshot launched = withBassOnset(activeSnapshot(0.9, 1), 8, 300ms, 0.7);
  for (const std::int64_t frame : {0, 3, 77, 1000000}) EXPECT_EQ(cometSoundArt(1, frame, launched), "☄");
}

}  // namespace
}  // namespace quorvex
