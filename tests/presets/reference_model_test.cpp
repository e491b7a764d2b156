// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using ReferenceModelTest = SeededEngineTest;

struct GoldenStrip {
  const char* preset;
  std::int64_t width;
  std::int64_t phase;
  const char* strip;
};

// Strips of a second model of these presets, written independently of this code
// (reference_model.py): every glyph must agree.
const GoldenStrip kGoldenStrips[] = {
#include "presets/golden_strips.inc"
};

TEST_F(ReferenceModelTest, AgreeWithTheReferenceModelGlyphForGlyph) {
  for (const GoldenStrip& golden : kGoldenStrips) {
    const AnimationFunc* render = animationFuncFor(golden.preset);
    ASSERT_NE(render, nullptr) << golden.preset;
    EXPECT_EQ((*render)(golden.width, golden.phase), golden.strip)
        << golden.preset << " width " << golden.width << " phase " << golden.phase;
  }
}

}  // namespace
}  // namespace quorvex
