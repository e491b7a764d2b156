// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "config/config_problem.hpp"
#include "engine/registry.hpp"
#include "settings/icon_rules.hpp"
#include "settings/settings.hpp"

namespace quorvex {

// Everything loading a configuration writes: the settings, glyph sets, icon rules, preset
// registry, rotation and the origins of the values. A reload reads the file over the built-ins
// taken at start, and puts the running state back when the result is refused.
struct ConfiguredState {
  GeneralSettings general;
  AudioSettings audio;
  IndicatorGlyphs indicatorGlyphs;
  GlyphSets glyphSets;
  std::vector<IconRule> icons;
  PresetRegistry registry;
  std::vector<std::string> rotation;
  SettingOrigins origins;

  static ConfiguredState capture();
  // Art drawn under other values is stale afterwards (the plain-strip cache is told).
  void restore() const;
};

}  // namespace quorvex
