// SPDX-License-Identifier: MIT
#include "config/configured_state.hpp"

#include "engine/plain_strip_cache.hpp"

namespace quorvex {

// Copies the global configuration into a value and writes it back. The list in capture must follow
// the member order of ConfiguredState.
ConfiguredState ConfiguredState::capture() {
  return {settings, audioSettings, indicators, glyphs, iconRules, presetRegistry, rotationPresets, settingOrigins()};
}

void ConfiguredState::restore() const {
  settings = general;
  audioSettings = audio;
  indicators = indicatorGlyphs;
  glyphs = glyphSets;
  iconRules = icons;
  presetRegistry = registry;
  rotationPresets = rotation;
  restoreSettingOrigins(origins);
  // Comes last, once the globals hold their restored values.
  bumpConfigurationRevision();
}

}  // namespace quorvex
