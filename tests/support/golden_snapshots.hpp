// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <span>

#include "audio/snapshot.hpp"
#include "engine/preset_family.hpp"
#include "engine/random.hpp"

namespace quorvex {

// The tables that the per-family reference models (tests/presets/models) print into
// tests/presets/golden/<family>.inc: strips of a second implementation written from the
// description of each preset, which the renderers must match glyph for glyph.

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct GoldenPlainStrip {
  std::uint64_t seed;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

struct GoldenSoundStrip {
  std::uint64_t seed;
  std::size_t snapshot;  // index into the family's table of snapshots
  std::int64_t width;
  std::int64_t frame;
  const char* strip;
};

inline AudioOnset goldenOnset(std::uint64_t id, std::int64_t ageNanos, double strength, int region, double position) {
  AudioOnset onset;
  onset.ID = id;
  onset.Sequence = 1;
  onset.Age = std::chrono::nanoseconds(ageNanos);
  onset.Strength = strength;
  onset.Region = static_cast<AudioRegion>(region);
  onset.Position = position;
  return onset;
}

inline AudioSnapshot goldenSnapshot(const std::array<double, kAudioBandCount>& bands, double level, double bass,
                                    double lowMid, double highMid, double treble, double centroid, double balance,
                                    double spectralFlux, double peak, bool active,
                                    std::initializer_list<AudioOnset> onsets) {
  AudioSnapshot s;
  s.Bands = bands;
  s.Level = level;
  s.Bass = bass;
  s.LowMid = lowMid;
  s.HighMid = highMid;
  s.Treble = treble;
  s.Centroid = centroid;
  s.Balance = balance;
  s.SpectralFlux = spectralFlux;
  s.Peak = peak;
  for (const AudioOnset& onset : onsets) s.Onsets[static_cast<std::size_t>(s.OnsetCount++)] = onset;
  s.CaptureAvailable = s.Active = active;
  return s;
}

// The tables name their seeds; the test's own seed comes back afterwards.
class SeedRestorer {
 public:
  SeedRestorer() = default;
  SeedRestorer(const SeedRestorer&) = delete;
  SeedRestorer& operator=(const SeedRestorer&) = delete;
  ~SeedRestorer() { animationSeed = saved_; }

 private:
  std::uint64_t saved_ = animationSeed;
};

// Every strip of a family's golden tables, each drawn at its own seed, must match; the first
// mismatch of a table is reported with its case.
inline void expectGoldenPlainStrips(const PresetFamily& family, std::span<const GoldenPlainStrip> strips) {
  const SeedRestorer restoreSeed;
  for (const GoldenPlainStrip& golden : strips) {
    animationSeed = golden.seed;
    const std::string drawn = family.plain(golden.width, golden.phase);
    if (drawn != golden.strip) {
      ADD_FAILURE() << family.name << " seed " << golden.seed << " width " << golden.width << " phase "
                    << golden.phase << "\n  drawn: " << drawn << "\n  model: " << golden.strip;
      return;
    }
  }
}

inline void expectGoldenSoundStrips(const PresetFamily& family, std::span<const GoldenSoundStrip> strips,
                                    std::span<const AudioSnapshot> snapshots) {
  const SeedRestorer restoreSeed;
  for (const GoldenSoundStrip& golden : strips) {
    animationSeed = golden.seed;
    const std::string drawn = family.sound(golden.width, golden.frame, snapshots[golden.snapshot]);
    if (drawn != golden.strip) {
      ADD_FAILURE() << family.name << "_sound seed " << golden.seed << " snapshot " << golden.snapshot << " width "
                    << golden.width << " frame " << golden.frame << "\n  drawn: " << drawn
                    << "\n  model: " << golden.strip;
      return;
    }
  }
}

}  // namespace quorvex
