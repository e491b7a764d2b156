// SPDX-License-Identifier: MIT
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/wave.inc"

using namespace std::chrono_literals;
using golden::kInf;
using golden::kNaN;

std::string waveArt(std::int64_t width, std::int64_t phase) { return familyNamed("wave").plain(width, phase); }
std::string waveSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  return familyNamed("wave").sound(width, frame, s);
}

constexpr std::u32string_view kCurl = U"◜◝◞◟";
constexpr std::u32string_view kSoundBars = U"▁▂▃▅▇█";

bool isCurl(char32_t c) { return kCurl.find(c) != std::u32string_view::npos; }

using WaveTest = SeededEngineTest;
using WaveSoundTest = SoundPresetTest;

TEST_F(WaveTest, AgreesWithTheIndependentModel) { golden::expectGoldenStrips(kWaveGolden); }

TEST_F(WaveTest, CrestACurlsOnTheStripAtEveryPhaseOfAnyRun) {
  // Crest A runs left for ever; once its dividend turns negative (after about 3.3 hours at 220
  // columns, seconds at 8) a truncated remainder would carry it off the strip and the curl would
  // vanish. Wherever it lies on the strip, the nearest column is within a column of it, so a curl
  // is always drawn; a curl run is at most 4 columns (|c − A| < 2) unless an event crest meets it.
  constexpr std::int64_t kPhases[] = {0,
                                      1,
                                      977,
                                      65'000,
                                      70'000,
                                      1'000'000,
                                      1'000'000'007,
                                      4'000'000'000'123,
                                      std::numeric_limits<std::int64_t>::max() / 2,
                                      std::numeric_limits<std::int64_t>::max()};
  for (const std::int64_t n : {8, 9, 31, 100, 220}) {
    for (const std::int64_t base : kPhases) {
      for (std::int64_t step = 0; step < 40; ++step) {
        const std::int64_t phase = base - step;
        if (phase < 0) continue;
        const std::u32string strip = cells(waveArt(n, phase));
        ASSERT_TRUE(std::any_of(strip.begin(), strip.end(), isCurl)) << "n " << n << " phase " << phase;
      }
    }
  }
}

TEST_F(WaveTest, BreaksAlternateWithTheParityOfPhaseAndColumnUpToTheLastPhase) {
  // ╲ where phase + column is odd, ╱ where it is even, also where that sum would overflow.
  std::int64_t breaks = 0;
  const std::int64_t last = std::numeric_limits<std::int64_t>::max();
  for (const std::int64_t base : {std::int64_t{0}, std::int64_t{123456}, last - 299, last}) {
    for (std::int64_t k = 0; k < 300; ++k) {
      const std::int64_t phase = base == last ? base - k : base + k;
      const std::u32string strip = cells(waveArt(220, phase));
      for (std::size_t c = 0; c < strip.size(); ++c) {
        if (strip[c] != U'╱' && strip[c] != U'╲') continue;
        ++breaks;
        const bool odd = ((phase % 2) + static_cast<std::int64_t>(c % 2)) % 2 == 1;
        ASSERT_EQ(strip[c], odd ? U'╲' : U'╱') << "phase " << phase << " column " << c;
      }
    }
  }
  EXPECT_GT(breaks, 500);
}

// The plain wave at (n, frame), fitted to n, as the sound preset starts from it.
std::u32string plainCells(std::int64_t n, std::int64_t frame) { return cells(fitted(waveArt(n, frame), n)); }

TEST_F(WaveSoundTest, SilenceAndZeroEnergyDrawThePlainWave) {
  AudioSnapshot quiet;  // capture running, nothing audible: the bands must not matter
  quiet.CaptureAvailable = true;
  quiet.Level = 0.02;
  quiet.Bands.fill(0.9);
  quiet.Bass = 1;
  // Active with every energy 0 and only onsets of other regions: 2r = 0 keeps every bar, and no
  // ≈, · or ≋ appears.
  AudioSnapshot otherRegions = activeSnapshot();
  otherRegions.Onsets[0] = {
      .ID = 3, .Sequence = 1, .Age = 0ms, .Strength = 0.95, .Region = AudioRegion::bass, .Position = 0};
  otherRegions.Onsets[1] = {
      .ID = 4, .Sequence = 1, .Age = 0ms, .Strength = 0.95, .Region = AudioRegion::high, .Position = 0};
  otherRegions.OnsetCount = 2;
  for (const AudioSnapshot& s : {AudioSnapshot{}, quiet, activeSnapshot(), otherRegions}) {
    for (const std::int64_t width : {1, 3, 7, 8, 40, 220}) {
      for (const std::int64_t frame : {0, 17, 4000}) {
        EXPECT_EQ(waveSoundArt(width, frame, s), fitted(waveArt(width, frame), width))
            << "width " << width << " frame " << frame << " active " << s.Active;
      }
    }
  }
}

TEST_F(WaveSoundTest, EnergiesLiftEveryBarByTheRoundedStep) {
  struct Row {
    double bass, lowMid, band;
    std::int64_t steps;  // rnd(2 × (0.34 bass + 0.18 lowMid + 0.48 band))
  };
  const Row rows[] = {
      {1, 0, 0, 1},       // 2r = 0.68
      {0, 1, 0, 0},       // 0.36
      {0, 0, 1, 1},       // 0.96
      {1, 1, 1, 2},       // 2.0
      {0.7, 0, 0, 0},     // 0.476
      {kInf, 0, 0, 5},    // any lift tops out at the highest bar
      {-kInf, 0, 0, -5},  // and a negative one at the lowest
      {kNaN, 0, 0, 0},    // not a number lifts nothing
  };
  for (const Row& row : rows) {
    AudioSnapshot s = activeSnapshot(row.band);
    s.Bass = row.bass;
    s.LowMid = row.lowMid;
    for (const std::int64_t frame : {3, 250, 9999}) {
      const std::u32string plain = plainCells(64, frame);
      const std::u32string lifted = cells(waveSoundArt(64, frame, s));
      for (std::size_t j = 0; j < plain.size(); ++j) {
        const auto bar = kSoundBars.find(plain[j]);
        if (bar == std::u32string_view::npos) {
          EXPECT_EQ(lifted[j], plain[j]) << "column " << j;
          continue;
        }
        const auto expected = std::clamp<std::int64_t>(static_cast<std::int64_t>(bar) + row.steps, 0, 5);
        EXPECT_EQ(lifted[j], kSoundBars[static_cast<std::size_t>(expected)])
            << "bass " << row.bass << " frame " << frame << " column " << j;
      }
    }
  }
}

TEST_F(WaveSoundTest, OneColumnReadsOnlyTheBassBand) {
  AudioSnapshot bassOnly = activeSnapshot();
  bassOnly.Bands[0] = 1;
  AudioSnapshot allButBass = activeSnapshot(1);
  allButBass.Bands[0] = 0;
  for (std::int64_t frame = 0; frame < 200; ++frame) {
    const std::u32string plain = plainCells(1, frame);
    const auto bar = kSoundBars.find(plain[0]);
    if (bar == std::u32string_view::npos) continue;
    EXPECT_EQ(cells(waveSoundArt(1, frame, bassOnly))[0], kSoundBars[std::min<std::size_t>(bar + 1, 5)]);
    EXPECT_EQ(cells(waveSoundArt(1, frame, allButBass))[0], plain[0]);
  }
}

TEST_F(WaveSoundTest, RipplesAndSparklesFallOnTheirSpacing) {
  struct Row {
    double highMid, treble;
    std::int64_t rippleEvery, sparkleEvery;  // 0: none
  };
  const Row rows[] = {
      {0.34, 0.3, 0, 0},  // both thresholds are strict
      {0.35, 0.31, 9, 20}, {0.9, 0.75, 6, 15},
      {1.0, 1.0, 5, 13},   {kInf, kInf, 5, 11},  // spacings never fall below 5 and 11
  };
  for (const Row& row : rows) {
    AudioSnapshot s = activeSnapshot();
    s.HighMid = row.highMid;
    s.Treble = row.treble;
    for (const std::int64_t frame : {0, 8, 100, 1'000'000'000}) {
      const std::u32string plain = plainCells(220, frame);
      const std::u32string drawn = cells(waveSoundArt(220, frame, s));
      for (std::int64_t j = 0; j < 220; ++j) {
        char32_t expected = plain[j];
        const bool crest = expected == U'▇' || expected == U'█' || isCurl(expected);
        if (row.rippleEvery > 0 && crest && (j + frame / 7) % row.rippleEvery == 0) expected = U'≈';
        if (row.sparkleEvery > 0 && expected != U' ' && (j + frame / 9) % row.sparkleEvery == 0) expected = U'·';
        EXPECT_EQ(drawn[j], expected) << "high-mid " << row.highMid << " frame " << frame << " column " << j;
      }
    }
  }
}

TEST_F(WaveSoundTest, SurgeMarksItsCentreWhileStrongAndEndsAt720ms) {
  const std::int64_t n = 101;  // centre = 100 × (0.5 + 0.34 × position)
  struct Row {
    double strength;
    std::chrono::nanoseconds age;
    double position;
    std::int64_t mark;  // the ≋ column, or -1 for none
  };
  const Row rows[] = {
      {0.95, 0ms, 0.0, 50},   {0.95, 0ms, 1.0, 84},  {0.95, 0ms, -1.0, 16},
      {0.95, 0ms, 0.3, 60},   {0.95, 0ms, kNaN, 50}, {0.95, 0ms, kInf, 50},
      {0.95, 0ms, -kInf, 50}, {0.95, 0ms, 7.0, 84},  {0.5, 0ms, 0.0, -1},  // amplitude must exceed 0.5
      {0.95, 719ms, 0.0, -1},                                              // faded below 0.5
      {0.95, 720ms, 0.0, -1}, {0.95, -1ms, 0.0, -1}, {1e12, 700ms, 0.3, 60},
  };
  for (const Row& row : rows) {
    const AudioSnapshot s = withGeneralOnset(activeSnapshot(), row.strength, row.age, row.position);
    for (const std::int64_t frame : {0, 77}) {
      const std::u32string drawn = cells(waveSoundArt(n, frame, s));
      ASSERT_EQ(drawn.size(), static_cast<std::size_t>(n));
      const auto mark = drawn.find(U'≋');
      EXPECT_EQ(mark == std::u32string::npos ? -1 : static_cast<std::int64_t>(mark), row.mark)
          << "strength " << row.strength << " age " << row.age.count() << " position " << row.position;
      if (mark != std::u32string::npos) {
        EXPECT_EQ(drawn.find(U'≋', mark + 1), std::u32string::npos);
      }
    }
  }
  // At 720 ms the surge is gone altogether: nothing differs from the plain wave.
  EXPECT_EQ(waveSoundArt(n, 5, withGeneralOnset(activeSnapshot(), 0.95, 720ms, 0)), fitted(waveArt(n, 5), n));
  // A single column: the surge centre is cell 0.
  EXPECT_EQ(cells(waveSoundArt(1, 5, withGeneralOnset(activeSnapshot(), 0.95, 0ms, 0.8))), U"≋");
}

TEST_F(WaveSoundTest, SurgeFillsTheWaterNearItsCentre) {
  // A fresh full-strength surge raises every bar near its centre and fills the troughs there;
  // far from the centre the wave is untouched.
  const AudioSnapshot s = withGeneralOnset(activeSnapshot(), 0.95, 0ms, 0);
  for (std::int64_t frame = 0; frame < 400; frame += 13) {
    const std::u32string plain = plainCells(220, frame);
    const std::u32string drawn = cells(waveSoundArt(220, frame, s));
    for (std::int64_t j = 0; j < 220; ++j) {
      const std::int64_t distance = std::abs(j - 109);  // centre 109.5 rounds to 110
      if (distance > 40) {
        EXPECT_EQ(drawn[j], plain[j]) << "frame " << frame << " column " << j;
      } else if (distance <= 3 && j != 110) {
        // swell ≥ 0.95 × exp(−(3.5/9.9)²) ≈ 0.84: a space fills, a bar below the top rises.
        if (plain[j] == U' ') {
          EXPECT_NE(drawn[j], U' ') << "frame " << frame << " column " << j;
        } else if (kSoundBars.find(plain[j]) < 5) {
          EXPECT_NE(drawn[j], plain[j]) << "frame " << frame << " column " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvex
