// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "audio/snapshot.hpp"
#include "audio/snapshot_source.hpp"
#include "catalog/builtin_presets.hpp"
#include "common/utf8.hpp"
#include "engine/preset_family.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"

namespace quorvex {

// The catalogue row of a family a test is about; a missing row is a broken build of the test.
inline const PresetFamily& familyNamed(std::string_view name) {
  const PresetFamily* family = findPresetFamily(name);
  if (family == nullptr) std::abort();
  return *family;
}

// A snapshot with every band at `band`, the level at `level`, capture running and audible.
inline AudioSnapshot activeSnapshot(double band = 0, double level = 0) {
  AudioSnapshot s;
  s.Bands.fill(band);
  s.Level = level;
  s.CaptureAvailable = s.Active = true;
  s.Centroid = 0.5;
  return s;
}

// `s` with one general onset as its only onset.
inline AudioSnapshot withGeneralOnset(AudioSnapshot s, double strength, std::chrono::nanoseconds age, double position) {
  AudioOnset onset;
  onset.ID = 7;
  onset.Sequence = 1;
  onset.Age = age;
  onset.Strength = strength;
  onset.Region = AudioRegion::general;
  onset.Position = position;
  s.Onsets[0] = onset;
  s.OnsetCount = 1;
  return s;
}

inline std::u32string cells(const std::string& text) { return decodeUtf8(text); }

// The text cut or padded with spaces to n code points.
inline std::string fitted(const std::string& text, std::int64_t n) {
  std::u32string runes = decodeUtf8(text);
  runes.resize(static_cast<std::size_t>(n), U' ');
  return encodeUtf8(runes);
}

// A fast path against the plain steps it stands in for, glyph for glyph, over widths on both sides
// of the narrow frames and the inline store, phases from the start to long runs, and seeds; stops
// at the first difference. Gives the number of strips that agreed. Changes the seed and the cap
// on the art width: call it from a test that restores them.
inline int expectFastPathDrawsTheSteps(PlainRenderer fast, PlainRenderer steps) {
  settings.maxArtColumns = 300;
  int agreed = 0;
  for (const std::uint64_t seed : {0ULL, 0x5eedULL, ~0ULL}) {
    animationSeed = seed;
    for (const std::int64_t width : {0, 1, 7, 8, 9, 13, 40, 97, 220, 257, 300}) {
      for (std::int64_t step = 0; step < 800; ++step) {
        const std::int64_t phase = step < 400 ? step : step * 7919 + 1000000;
        const std::string expected = steps(width, phase);
        if (fast(width, phase) != expected) {
          ADD_FAILURE() << "seed " << seed << ", width " << width << ", phase " << phase << ": the steps draw "
                        << expected;
          return agreed;
        }
        ++agreed;
      }
    }
  }
  return agreed;
}

// The same for a sound form's fast path, over every snapshot given as well; fewer frames, since
// the snapshots multiply them.
inline int expectSoundFastPathDrawsTheSteps(SoundRenderer fast, SoundRenderer steps,
                                            std::span<const AudioSnapshot> snapshots) {
  settings.maxArtColumns = 300;
  int agreed = 0;
  for (const std::uint64_t seed : {0ULL, 0x5eedULL, ~0ULL}) {
    animationSeed = seed;
    for (const std::int64_t width : {0, 1, 7, 8, 9, 13, 40, 97, 220, 257, 300}) {
      for (std::int64_t step = 0; step < 40; ++step) {
        const std::int64_t frame = step < 20 ? step * 3 : step * 7919 + 1000000;
        for (std::size_t k = 0; k < snapshots.size(); ++k) {
          const std::string expected = steps(width, frame, snapshots[k]);
          if (fast(width, frame, snapshots[k]) != expected) {
            ADD_FAILURE() << "seed " << seed << ", width " << width << ", frame " << frame << ", snapshot " << k
                          << ": the steps draw " << expected;
            return agreed;
          }
          ++agreed;
        }
      }
    }
  }
  return agreed;
}

// Every built-in registered and the animation seed fixed at 0, as in SeededEngineTest, so that a
// test draws the same strips alone as after other tests; the settings, seed and engine state
// are put back afterwards and the snapshot source too.
class SoundPresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerBuiltinPresets();
    animationSeed = 0;
  }
  ~SoundPresetTest() override { soundSnapshotSource = savedSource_; }
  RuntimeSettingsRestorer settingsRestorer_;
  EngineStateRestorer engineRestorer_;
  SoundSnapshotSource savedSource_ = soundSnapshotSource;
};

}  // namespace quorvex
