// SPDX-License-Identifier: MIT
#include <string>

#include <gtest/gtest.h>

#include "audio/sound_response.hpp"
#include "config/apply_config.hpp"
#include "config/config_record.hpp"
#include "engine/registry.hpp"
#include "support/preset_families.hpp"
#include "support/seeded_engine.hpp"

namespace quorvex {
namespace {

using AppliedGlyphsTest = SeededEngineTest;

// A configuration applied while running (as tests and a future reload do) is never drawn past.
TEST_F(AppliedGlyphsTest, SoundFormsDrawThemAtOnce) {
  const PinnedSoundFrame frame(activeSnapshot(0.1, 0.1));
  const AnimationFunc& radar = presetRegistry.at("radar_sound");
  const std::string before = radar(60, 6);
  ConfigGlyphs configured;
  configured.RadarSweep = "@";
  applyGlyphConfig(configured);
  const std::string after = radar(60, 6);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, familyNamed("radar").sound(60, 6, frame.calm()));
  EXPECT_NE(after.find('@'), std::string::npos);
}

}  // namespace
}  // namespace quorvex
