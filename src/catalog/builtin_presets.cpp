#include "catalog/builtin_presets.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "audio/snapshot.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "presets/families.hpp"

namespace quorvex {
namespace {

// Every built-in family, one row each; `name` and `name_sound` are registered from here alone.
constexpr std::array kPresetFamilies{
    &families::aurora,
    &families::constellation,
    &families::radar,
    &families::ribbon,
    &families::spectrum,
    &families::spline,
    &families::wave,
};

}  // namespace

std::span<const PresetFamily* const> presetFamilies() { return kPresetFamilies; }

const PresetFamily* findPresetFamily(std::string_view name) {
  const auto found = std::ranges::find(kPresetFamilies, name, &PresetFamily::name);
  return found == kPresetFamilies.end() ? nullptr : *found;
}

void registerBuiltinPresets() {
  // The seed is drawn once per process, at the first call, so a test that fixes it afterwards is
  // not undone by the next fixture's call.
  static const bool seeded = [] {
    animationSeed = freshAnimationSeed();
    return true;
  }();
  (void)seeded;

  for (const PresetFamily* family : kPresetFamilies) {
    presetRegistry.insert_or_assign(std::string(family->name), animationFunc(family->plain));
    if (family->sound == nullptr) continue;
    presetRegistry.insert_or_assign(std::string(family->name) + "_sound",
                                    [render = family->sound](std::int64_t width, std::int64_t frame) {
                                      return render(width, frame, currentSoundSnapshot());
                                    });
  }
  rotationPresets.clear();
  std::ranges::copy_if(defaultRotationPresets(), std::back_inserter(rotationPresets),
                       [](const std::string& name) { return presetRegistry.contains(name); });
}

}  // namespace quorvex
