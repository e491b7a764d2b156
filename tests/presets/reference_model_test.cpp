// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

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

using ReferenceModelTest = SeededEngineTest;

// Strips of a second model of these presets, written independently of this code
// (reference_model.py): every glyph must agree.
#include "presets/golden_strips.inc"

constexpr golden::Table kReferenceTables[] = {kAuroraGolden, kSpectrumGolden, kRadarGolden, kConstellationGolden};

TEST_F(ReferenceModelTest, AgreeWithTheReferenceModelGlyphForGlyph) {
  for (const golden::Table& table : kReferenceTables) golden::expectGoldenStrips(table);
}

// The presets run by name, through the registry, so the registered renderer must be the family's.
TEST_F(ReferenceModelTest, TheRegisteredPresetsDrawTheirFamilyRows) {
  for (const golden::Table& table : kReferenceTables) {
    const AnimationFunc* render = animationFuncFor(table.family);
    ASSERT_NE(render, nullptr) << table.family;
    for (const golden::PlainStrip& row : table.plain) {
      animationSeed = row.seed;
      settings.maxArtColumns = row.maxArtColumns;
      EXPECT_EQ((*render)(row.width, row.phase), row.strip)
          << table.family << " width " << row.width << " phase " << row.phase;
    }
  }
}

}  // namespace
}  // namespace quorvex
