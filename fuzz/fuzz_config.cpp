// SPDX-License-Identifier: MIT
// The configuration loader on arbitrary bytes: the size and nesting checks and decoding, then,
// for what decodes, applying it to the runtime state and validating that, and drawing each custom
// animation it registered. The process-wide state is put back after every input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/apply_config.hpp"
#include "config/config_decode.hpp"
#include "config/validation.hpp"
#include "engine/art_strip.hpp"
#include "engine/registry.hpp"
#include "settings/icon_rules.hpp"
#include "settings/settings.hpp"

namespace {

struct runtimeState {
  quorvex::GeneralSettings settings;
  quorvex::AudioSettings audio;
  quorvex::IndicatorGlyphs indicators;
  quorvex::GlyphSets glyphs;
  std::vector<quorvex::IconRule> icons;
  quorvex::PresetRegistry registry;
  std::vector<std::string> rotation;

  static runtimeState capture() {
    return {quorvex::settings,  quorvex::audioSettings,  quorvex::indicators,     quorvex::glyphs,
            quorvex::iconRules, quorvex::presetRegistry, quorvex::rotationPresets};
  }
  void restore() const {
    quorvex::settings = settings;
    quorvex::audioSettings = audio;
    quorvex::indicators = indicators;
    quorvex::glyphs = glyphs;
    quorvex::iconRules = icons;
    quorvex::presetRegistry = registry;
    quorvex::rotationPresets = rotation;
  }
};

const runtimeState& defaults() {
  // The built-in renderers are left out: what is exercised is the loader, and the custom frame
  // animations it registers.
  static const runtimeState state = runtimeState::capture();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const runtimeState& initial = defaults();
  // The file reader refuses more than 1 MiB before decoding; mirror that bound here.
  if (size > 1024 * 1024) return 0;
  auto config = quorvex::decodeConfigText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (config) {
    quorvex::applyConfig(*config);
    if (quorvex::validateRuntimeSettings()) {
      for (const auto& [name, animation] : config->Animation) {
        const auto preset = quorvex::presetRegistry.find(name);
        if (preset == quorvex::presetRegistry.end()) continue;
        for (const std::int64_t phase : {0, 7}) (void)preset->second(quorvex::artWidth(80), phase);
      }
    }
  }
  initial.restore();
  return 0;
}
