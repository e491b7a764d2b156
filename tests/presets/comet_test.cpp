#include <gtest/gtest.h>

#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/comet.inc"

using CometTest = SeededEngineTest;

TEST_F(CometTest, AgreesWithTheIndependentModelGlyphForGlyph) {
  expectGoldenPlainStrips(familyNamed("comet"), kPlainStrips);
  expectGoldenSoundStrips(familyNamed("comet"), kSnapshots, kSoundStrips);
}

}  // namespace
}  // namespace quorvex
