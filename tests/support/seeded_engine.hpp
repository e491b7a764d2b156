// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"

namespace quorvex {

// A test with every built-in preset registered and the animation seed fixed at 0, so that strips
// are reproducible; the settings, registry, selection, rotation and seed it changes are put back
// afterwards.
class SeededEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerBuiltinPresets();
    animationSeed = 0;
  }

 private:
  RuntimeSettingsRestorer settingsRestorer_;
  EngineStateRestorer engineRestorer_;
};

}  // namespace quorvex
