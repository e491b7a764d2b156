// SPDX-License-Identifier: MIT
#include "preview/preset_names.hpp"

#include <string_view>

#include "engine/registry.hpp"

namespace quorvex {

namespace {

// Builds the preview's list by expanding names into families of a plain preset and its sound
// sibling. The rotation is walked first, then the registry, with one list and one set of seen
// names passed through each expansion, so a name reached from both sides is listed once.
constexpr std::string_view kSoundSuffix = "_sound";

bool isRegistered(std::string_view name) { return presetRegistry.contains(name); }

}  // namespace

std::vector<std::string> appendPreviewPresetFamily(std::vector<std::string> list,
                                                   std::set<std::string, std::less<>>& seen, const std::string& name) {
  if (seen.contains(name) || !isRegistered(name)) return list;

  // A sound preset "wave_sound" gives "wave" if that is registered; otherwise the name is its own
  // base.
  const std::string base = [&] {
    if (isSoundPreset(name) && name.ends_with(kSoundSuffix)) {
      std::string plain = name.substr(0, name.size() - kSoundSuffix.size());
      if (isRegistered(plain)) return plain;
    }
    return name;
  }();

  // A custom animation whose name merely ends in "_sound" is not anyone's sibling.
  const std::string sibling = base + std::string(kSoundSuffix);
  for (const std::string* candidate : {&base, &sibling}) {
    // The check at the top covered only the name passed in; its base or sibling may already be
    // listed.
    if (seen.contains(*candidate) || !isRegistered(*candidate)) continue;
    if (candidate != &base && !isSoundPreset(*candidate)) continue;
    list.push_back(*candidate);
    seen.insert(*candidate);
  }
  return list;
}

std::vector<std::string> previewPresetNames() {
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> list;
  for (const std::string& name : rotationPresets) {
    list = appendPreviewPresetFamily(std::move(list), seen, name);
  }
  // The registry is ordered by name, which is byte order.
  for (const auto& [name, renderer] : presetRegistry) {
    if (!seen.contains(name)) list = appendPreviewPresetFamily(std::move(list), seen, name);
  }
  return list;
}

}  // namespace quorvex
