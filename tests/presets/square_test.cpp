// SPDX-License-Identifier: MIT
#include "presets/square.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

#include "presets/golden/square.inc"

constexpr char32_t kHigh = U'⎺';
constexpr char32_t kLow = U'⎽';
constexpr char32_t kRising = U'⎡';
constexpr char32_t kFalling = U'⎤';

std::string squareArt(std::int64_t width, std::int64_t phase) { return familyNamed("square").plain(width, phase); }
std::string squareSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("square").sound(width, frame, s);
}

bool isHigh(char32_t segment) { return segment == kHigh || segment == kRising; }

// The lengths of the runs of equal level of a complete trace, left to right.
std::vector<std::int64_t> runLengths(const std::u32string& trace) {
  std::vector<std::int64_t> runs;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (i == 0 || isHigh(trace[i]) != isHigh(trace[i - 1])) {
      runs.push_back(0);
    }
    ++runs.back();
  }
  return runs;
}

// A trace is drawn with the level glyphs and an edge glyph at the first cell of every new run.
void expectWellFormedTrace(const std::u32string& trace) {
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const char32_t cell = trace[i];
    ASSERT_TRUE(cell == kHigh || cell == kLow || cell == kRising || cell == kFalling) << i;
    const bool newRun = i > 0 && isHigh(cell) != isHigh(trace[i - 1]);
    EXPECT_EQ(newRun, cell == kRising || cell == kFalling) << i;
  }
}

using SquareTest = SeededEngineTest;

class SquareSoundTest : public SeededEngineTest {
 protected:
  ~SquareSoundTest() override { soundSnapshotSource = savedSource_; }

 private:
  SoundSnapshotSource savedSource_ = soundSnapshotSource;
};

TEST_F(SquareTest, AgreesWithTheReferenceModelGlyphForGlyph) { golden::expectGoldenStrips(kSquareGolden); }

TEST_F(SquareTest, EachCycleDrawsItsPatternInFromOneEdge) {
  std::set<bool> sides;
  for (const std::int64_t n : {1, 5, 12, 57, 220}) {
    for (std::int64_t cycle = 0; cycle < 40; ++cycle) {
      std::int64_t previousDrawn = 0;
      for (std::int64_t t = 0; t < 64; ++t) {
        const std::int64_t phase = cycle * 64 + t;
        const std::u32string strip = cells(squareArt(n, phase));
        ASSERT_EQ(strip.size(), static_cast<std::size_t>(n));
        const SquareBuildState state = squareBuildState(n, phase);
        ASSERT_EQ(state.cycle, cycle);
        ASSERT_EQ(state.t, t);
        const auto drawn =
            static_cast<std::int64_t>(std::count_if(strip.begin(), strip.end(), [](char32_t c) { return c != U' '; }));
        EXPECT_EQ(drawn, state.reveal) << "phase " << phase;
        if (t == 0) {
          EXPECT_EQ(drawn, 0) << "a new cycle starts blank";
        }
        if (t >= 40) {
          EXPECT_EQ(drawn, n) << "complete from step 40 on";
        }
        EXPECT_GE(drawn, previousDrawn) << "the pattern only grows within its cycle";
        previousDrawn = drawn;
        // The drawn part sits at the edge the pattern grows in from.
        const std::u32string part = state.fromLeft ? strip.substr(0, static_cast<std::size_t>(drawn))
                                                   : strip.substr(static_cast<std::size_t>(n - drawn));
        EXPECT_EQ(std::count(part.begin(), part.end(), U' '), 0) << "phase " << phase;
        if (drawn > 0 && drawn < n) sides.insert(state.fromLeft);
        // The first cell, once drawn, is never an edge.
        if (strip[0] != U' ') {
          EXPECT_TRUE(strip[0] == kHigh || strip[0] == kLow) << "phase " << phase;
        }
      }
    }
  }
  EXPECT_EQ(sides.size(), 2u) << "patterns grow in from both edges";
}

TEST_F(SquareTest, ACompletePatternIsAWellFormedTraceOfRunsOfAtLeastTwoCells) {
  for (const std::uint64_t seed : {0x0ULL, 0x5eedULL, 0xdeadbeefcafebabeULL}) {
    animationSeed = seed;
    for (std::int64_t cycle = 0; cycle < 60; ++cycle) {
      // Steps 40 to 43: complete, and no runner yet.
      const std::u32string trace = cells(squareArt(220, cycle * 64 + 41));
      expectWellFormedTrace(trace);
      const std::vector<std::int64_t> runs = runLengths(trace);
      for (std::size_t r = 0; r + 1 < runs.size(); ++r) {  // the last run is cut at the edge
        EXPECT_GE(runs[r], 2) << "cycle " << cycle;
        if (r + 2 < runs.size()) {
          EXPECT_NE(runs[r], runs[r + 1]) << "neighbouring runs differ, cycle " << cycle;
        }
      }
      // The same cycle at any phase from 40 lays out the same runs, save where a runner passes.
      EXPECT_EQ(cells(squareArt(220, cycle * 64 + 43)), trace);
    }
  }
  // Far into a run the seeds' indices wrap instead of overflowing: the pattern is still a trace.
  for (const std::int64_t phase : {std::int64_t{987654321987} * 64 + 41, (std::int64_t{1} << 62) + 41}) {
    expectWellFormedTrace(cells(squareArt(220, phase)));
  }
}

TEST_F(SquareTest, ARunnerPulseSlidesAcrossACompletePatternLateInTheCycle) {
  for (std::int64_t n = 1; n < 12; ++n) {
    for (std::int64_t cycle = 0; cycle < 50; ++cycle) {
      for (std::int64_t t = 0; t < 64; ++t) EXPECT_FALSE(squareRunnerState(n, cycle, t).present) << n;
    }
  }
  int cyclesWithRunner = 0;
  for (const std::int64_t n : {12, 40, 220}) {
    for (std::int64_t cycle = 0; cycle < 80; ++cycle) {
      for (std::int64_t t = 0; t < 44; ++t) EXPECT_FALSE(squareRunnerState(n, cycle, t).present);
      if (!squareRunnerState(n, cycle, 44).present) continue;
      ++cyclesWithRunner;
      const std::u32string before = cells(squareArt(n, cycle * 64 + 43));
      std::int64_t previousStart = -1;
      for (std::int64_t t = 44; t < 64; ++t) {
        const SquareRunner runner = squareRunnerState(n, cycle, t);
        ASSERT_TRUE(runner.present);
        EXPECT_GE(runner.length, 4);
        EXPECT_LE(runner.length, 12);
        EXPECT_GE(runner.start, previousStart) << "the runner only moves right";
        if (t == 44) {
          EXPECT_EQ(runner.start, n / 10) << "it starts at the margin";
        }
        previousStart = runner.start;
        const std::u32string strip = cells(squareArt(n, cycle * 64 + t));
        expectWellFormedTrace(strip);
        // Low, low, `length` high cells, low, low; the rest of the pattern is untouched.
        for (std::int64_t i = 0; i < n; ++i) {
          const std::int64_t offset = i - runner.start;
          const auto cell = static_cast<std::size_t>(i);
          if (offset < 0 || offset >= runner.length + 4) {
            if (offset != -1 && offset != runner.length + 4) {
              EXPECT_EQ(strip[cell], before[cell]) << i;
            }
            continue;
          }
          EXPECT_EQ(isHigh(strip[cell]), offset >= 2 && offset < runner.length + 2) << "cell " << i << " t " << t;
        }
      }
    }
  }
  EXPECT_GT(cyclesWithRunner, 20);
}

TEST_F(SquareTest, Phase63And64BelongToDifferentCycles) {
  int changed = 0;
  for (std::int64_t cycle = 0; cycle < 30; ++cycle) {
    const std::int64_t last = cycle * 64 + 63;
    EXPECT_EQ(squareBuildState(80, last).cycle + 1, squareBuildState(80, last + 1).cycle);
    EXPECT_EQ(cells(squareArt(80, last + 1)), std::u32string(80, U' '));
    changed += cells(squareArt(80, last)) != cells(squareArt(80, last + 64)) ? 1 : 0;
  }
  EXPECT_GE(changed, 28) << "a new cycle draws a new pattern";
}

TEST_F(SquareSoundTest, TheSilentWaveHasTheDefaultPeriodAndNeverBlanks) {
  // Bass 0.82 and level 0.34 stand in: with the noise, periods of 12 to 17 cells at duty 0.4632.
  AudioSnapshot silent = withGeneralOnset(AudioSnapshot{}, 0.9, 10ms, 0);
  silent.Bass = 0;  // not read while inactive
  for (std::int64_t frame = 0; frame < 3000; frame += 37) {
    const std::u32string trace = cells(squareSoundArt(220, frame, silent));
    expectWellFormedTrace(trace);
    EXPECT_TRUE(isHigh(trace[0])) << "the fill starts high";
    const std::vector<std::int64_t> runs = runLengths(trace);
    for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
      if (r % 2 == 0) {
        EXPECT_GE(runs[r], 10) << frame;
        EXPECT_LE(runs[r], 17) << frame;
      } else {
        EXPECT_GE(runs[r], 12) << frame;
        EXPECT_LE(runs[r], 19) << frame;
      }
    }
  }
}

TEST_F(SquareSoundTest, ThePeriodFollowsTheBass) {
  struct row {
    double bass;
    std::int64_t shortest;
    std::int64_t longest;
  };
  // Level 0.42 gives duty 0.5016: high and low runs both about one period, ±1 of jitter.
  for (const row r : {row{0.0, 2, 7}, row{1.0, 14, 20}}) {
    AudioSnapshot s = activeSnapshot(0.3, 0.42);
    s.Bass = r.bass;
    for (std::int64_t frame = 0; frame < 3000; frame += 41) {
      const std::vector<std::int64_t> runs = runLengths(cells(squareSoundArt(220, frame, s)));
      for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        EXPECT_GE(runs[k], r.shortest) << r.bass << " frame " << frame;
        EXPECT_LE(runs[k], r.longest) << r.bass << " frame " << frame;
      }
    }
  }
  // An absurd bass draws one high run over the strip, at no extra cost.
  AudioSnapshot absurd = activeSnapshot(0.3, 0.42);
  absurd.Bass = 1e300;
  EXPECT_EQ(cells(squareSoundArt(220, 9, absurd)), std::u32string(220, kHigh));
}

// The cells a reveal leaves drawn, and whether they lie at the left edge.
struct Visible {
  std::int64_t count;
  bool atLeft;
};

Visible visiblePart(const std::u32string& strip, const std::u32string& full) {
  const auto count =
      static_cast<std::int64_t>(std::count_if(strip.begin(), strip.end(), [](char32_t c) { return c != U' '; }));
  const bool atLeft = strip[0] != U' ';
  const auto n = static_cast<std::int64_t>(strip.size());
  // The drawn cells are those of the full wave, at one edge.
  for (std::int64_t i = 0; i < n; ++i) {
    const bool drawn = atLeft ? i < count : i >= n - count;
    const auto cell = static_cast<std::size_t>(i);
    EXPECT_EQ(strip[cell], drawn ? full[cell] : U' ') << i;
  }
  return {count, atLeft};
}

TEST_F(SquareSoundTest, EachOnsetRevealsTheWaveOneMoreRunFromAnEdge) {
  const std::int64_t n = 120;
  const std::int64_t frame = 77;
  const AudioSnapshot base = activeSnapshot(0.4, 0.5);
  const std::u32string full = cells(squareSoundArt(n, frame, base));
  const std::vector<std::int64_t> runs = runLengths(full);
  ASSERT_GE(runs.size(), 4u);
  const auto runCount = static_cast<std::uint64_t>(runs.size());
  const auto revealed = [&](std::uint64_t sequence, std::chrono::nanoseconds age, double strength = 0.9) {
    AudioSnapshot s = withGeneralOnset(base, strength, age, 0.3);
    s.Onsets[0].Sequence = sequence;
    return visiblePart(cells(squareSoundArt(n, frame, s)), full);
  };
  // Once the reveal time has passed, onset k shows the first k runs from its edge.
  for (std::uint64_t sequence = 1; sequence < runCount; ++sequence) {
    const Visible part = revealed(sequence, 400ms);
    std::int64_t expected = 0;
    for (std::uint64_t k = 0; k < sequence; ++k) expected += part.atLeft ? runs[k] : runs[runs.size() - 1 - k];
    EXPECT_EQ(part.count, expected) << "sequence " << sequence;
    // One direction per cycle through the runs.
    EXPECT_EQ(part.atLeft, revealed(1, 400ms).atLeft) << sequence;
  }
  EXPECT_EQ(revealed(runCount, 400ms).count, n) << "the last onset of a cycle shows the whole wave";
  const Visible nextCycle = revealed(runCount + 1, 400ms);
  EXPECT_EQ(nextCycle.count, nextCycle.atLeft ? runs.front() : runs.back()) << "a new cycle starts over with one run";
  // Without a sequence the ID counts the onsets.
  AudioSnapshot byId = withGeneralOnset(base, 0.9, 400ms, 0.3);
  byId.Onsets[0].Sequence = 0;
  byId.Onsets[0].ID = 3;
  EXPECT_EQ(squareSoundArt(n, frame, byId), [&] {
    AudioSnapshot bySequence = withGeneralOnset(base, 0.9, 400ms, 0.3);
    bySequence.Onsets[0].Sequence = 3;
    return squareSoundArt(n, frame, bySequence);
  }());
}

TEST_F(SquareSoundTest, TheRevealGrowsOverATimeSetByTheStrength) {
  const std::int64_t n = 200;
  const std::int64_t frame = 5;
  // A bass of 1 gives runs of 14 cells and more, long enough to watch one grow.
  AudioSnapshot base = activeSnapshot(0.4, 0.42);
  base.Bass = 1;
  const std::u32string full = cells(squareSoundArt(n, frame, base));
  const std::vector<std::int64_t> runs = runLengths(full);
  const auto visibleAt = [&](std::chrono::nanoseconds age, double strength) {
    return visiblePart(cells(squareSoundArt(n, frame, withGeneralOnset(base, strength, age, 0))), full);
  };
  const Visible done = visibleAt(2s, 1.0);
  const std::int64_t firstRun = done.atLeft ? runs.front() : runs.back();
  ASSERT_EQ(done.count, firstRun);
  struct row {
    double strength;
    std::chrono::nanoseconds age;
    std::int64_t visible;
  };
  const std::int64_t half = (firstRun + 1) / 2;  // ceil(smoothstep(0.5) × run)
  for (const row r : {
           row{1.0, 0ns, 1},               // at least one cell at once
           row{1.0, 80ms, half},           // halfway through 160 ms
           row{1.0, 160ms, firstRun},      // done
           row{0.0, 150ms, half},          // halfway through 300 ms
           row{0.0, 299ms, firstRun},      // ceil of a progress just below 1
           row{golden::kNaN, 80ms, half},  // a strength that is not a number: as fast as full strength
           row{1e12, 0ns, firstRun},       // no time at all
           row{-1e12, 1s, 1},              // ages without end
           row{-golden::kInf, 1s, 1},
       }) {
    EXPECT_EQ(visibleAt(r.age, r.strength).count, r.visible) << r.strength << " " << r.age.count();
  }
}

TEST_F(SquareSoundTest, OnlyAVisibleGeneralOnsetBlanksTheWave) {
  const AudioSnapshot base = activeSnapshot(0.4, 0.5);
  const std::string full = squareSoundArt(90, 11, base);
  AudioSnapshot bass = withGeneralOnset(base, 0.9, 10ms, 0);
  bass.Onsets[0].Region = AudioRegion::bass;
  AudioSnapshot early = withGeneralOnset(base, 0.9, -1ms, 0);
  AudioSnapshot inactive = withGeneralOnset(base, 0.9, 10ms, 0);
  inactive.Active = false;
  EXPECT_EQ(squareSoundArt(90, 11, bass), full);
  EXPECT_EQ(squareSoundArt(90, 11, early), full);
  EXPECT_NE(squareSoundArt(90, 11, withGeneralOnset(base, 0.9, 10ms, 0)), full);
  // The inactive picture is the silent wave, never blanked.
  EXPECT_EQ(squareSoundArt(90, 11, inactive), squareSoundArt(90, 11, AudioSnapshot{}));
  expectWellFormedTrace(cells(squareSoundArt(90, 11, inactive)));
}

TEST_F(SquareSoundTest, TheEndOfTheMusicNeverFlashesTheSilentWave) {
  // The dispatcher sees the music playing; by the time the renderer takes its own snapshot it has
  // stopped. The frame shows what the following frames will: the plain square.
  AudioSnapshot playing = activeSnapshot(0.5, 0.6);
  playing.Bass = 0.7;
  int reads = 0;
  soundSnapshotSource = [&] { return reads++ == 0 ? playing : AudioSnapshot{}; };
  for (const std::int64_t width : {5, 40, 220}) {
    reads = 0;
    const AnimationFunc* render = animationFuncFor("square_sound");
    ASSERT_EQ(render, &presetRegistry.at("square_sound"));
    EXPECT_EQ((*render)(width, 123), squareArt(width, 123)) << width;
  }
  soundSnapshotSource = [&] { return playing; };
  EXPECT_EQ(presetRegistry.at("square_sound")(60, 123),
            squareSoundArt(60, 123, calmSoundSnapshot(scaleAudioSnapshot(playing, audioSettings.motion))));
}

}  // namespace
}  // namespace quorvex
