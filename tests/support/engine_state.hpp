// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/plain_strip_cache.hpp"
#include "engine/playback.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"

namespace quorvex {

// Saves every runtime value and puts it back when it goes out of scope: tests that change
// settings use it so that no test leaks its values into the next.
class RuntimeSettingsRestorer {
 public:
  RuntimeSettingsRestorer() : settings_(settings), audio_(audioSettings), indicators_(indicators), glyphs_(glyphs) {}
  ~RuntimeSettingsRestorer() {
    settings = settings_;
    audioSettings = audio_;
    indicators = indicators_;
    glyphs = glyphs_;
    // As applying a configuration does: strips drawn under the test's values are stale now.
    bumpConfigurationRevision();
  }
  RuntimeSettingsRestorer(const RuntimeSettingsRestorer&) = delete;
  RuntimeSettingsRestorer& operator=(const RuntimeSettingsRestorer&) = delete;

 private:
  GeneralSettings settings_;
  AudioSettings audio_;
  IndicatorGlyphs indicators_;
  GlyphSets glyphs_;
};

// Saves the registry, the selection, the rotation, its steering and the seed, and puts them back
// when it goes out of scope, so that tests that change them leak nothing into the next.
class EngineStateRestorer {
 public:
  EngineStateRestorer()
      : registry_(presetRegistry),
        selected_(selectedPreset),
        rotation_(rotationPresets),
        seed_(animationSeed),
        offset_(rotationOffset),
        fade_(playbackFade) {}
  ~EngineStateRestorer() {
    presetRegistry = std::move(registry_);
    selectedPreset = std::move(selected_);
    rotationPresets = std::move(rotation_);
    animationSeed = seed_;
    rotationOffset = offset_;
    playbackFade = std::move(fade_);
  }
  EngineStateRestorer(const EngineStateRestorer&) = delete;
  EngineStateRestorer& operator=(const EngineStateRestorer&) = delete;

 private:
  PresetRegistry registry_;
  std::string selected_;
  std::vector<std::string> rotation_;
  std::uint64_t seed_;
  std::int64_t offset_;
  std::optional<PlaybackFade> fade_;
};

}  // namespace quorvex
