#include "catalog/builtin_presets.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "presets/aurora_spectrum.hpp"
#include "presets/radar_constellation.hpp"
#include "sound/aurora_spectrum_sound.hpp"
#include "sound/constellation_sound.hpp"

namespace quorvex {
namespace {

struct BuiltinPreset {
  std::string_view name;
  std::string (*render)(std::int64_t width, std::int64_t phase);
};

// One row per built-in renderer, plain and sound-reactive alike.
constexpr BuiltinPreset kBuiltinPresets[] = {
    {"aurora", auroraArt},
    {"spectrum", spectrumArt},
    {"radar", radarArt},
    {"constellation", constellationArt},
    {"aurora_sound", auroraSoundArt},
    {"spectrum_sound", spectrumSoundArt},
    {"constellation_sound", constellationSoundArt},
};

}  // namespace

void registerBuiltinPresets() {
  // The seed is drawn once per process, at the first call, so a test that fixes it afterwards is
  // not undone by the next fixture's call.
  static const bool seeded = [] {
    animationSeed = freshAnimationSeed();
    return true;
  }();
  (void)seeded;

  for (const BuiltinPreset& preset : kBuiltinPresets) {
    presetRegistry.insert_or_assign(std::string(preset.name), animationFunc(preset.render));
  }
  rotationPresets.clear();
  std::ranges::copy_if(defaultRotationPresets(), std::back_inserter(rotationPresets),
                       [](const std::string& name) { return presetRegistry.contains(name); });
}

}  // namespace quorvex
