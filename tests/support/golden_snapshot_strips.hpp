// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "audio/snapshot.hpp"
#include "engine/random.hpp"
#include "support/preset_families.hpp"

namespace quorvex {

// The untrusted values a golden snapshot may hold.
inline constexpr double kGoldenNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kGoldenInf = std::numeric_limits<double>::infinity();

// One strip drawn by an independent model of a family (tests/presets/models): the preset, the
// animation seed, the number of the snapshot it was drawn from (−1 for the plain preset), the
// width, the phase and the expected text.
struct GoldenStrip {
  const char* preset;
  std::uint64_t seed;
  int snapshot;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

// Every golden strip must come out of the family's renderer glyph for glyph. The renderers are
// called directly with the snapshot, never through the calm response.
inline void expectGoldenStrips(std::span<const GoldenStrip> strips, std::span<const AudioSnapshot> snapshots) {
  ASSERT_FALSE(strips.empty());
  for (const GoldenStrip& golden : strips) {
    animationSeed = golden.seed;
    std::string_view name = golden.preset;
    const bool sound = name.ends_with("_sound");
    if (sound) name.remove_suffix(std::string_view("_sound").size());
    const PresetFamily& family = familyNamed(name);
    std::string strip;
    if (golden.snapshot < 0) {
      strip = family.plain(golden.width, golden.phase);
    } else {
      ASSERT_TRUE(sound && family.sound != nullptr) << golden.preset;
      ASSERT_LT(static_cast<std::size_t>(golden.snapshot), snapshots.size());
      strip = family.sound(golden.width, golden.phase, snapshots[static_cast<std::size_t>(golden.snapshot)]);
    }
    EXPECT_EQ(strip, golden.strip) << golden.preset << " seed " << golden.seed << " snapshot " << golden.snapshot
                                   << " width " << golden.width << " phase " << golden.phase;
  }
}

}  // namespace quorvex
