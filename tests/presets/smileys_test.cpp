#include <gtest/gtest.h>

#include "support/golden_strips.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

#include "presets/golden/smileys.inc"

using SmileysTest = SeededEngineTest;

TEST_F(SmileysTest, AgreesWithTheIndependentModelGlyphForGlyph) {
  expectGoldenPlainStrips(familyNamed("smileys"), kPlainStrips);
  expectGoldenSoundStrips(familyNamed("smileys"), kSnapshots, kSoundStrips);
}

}  // namespace
}  // namespace quorvex
