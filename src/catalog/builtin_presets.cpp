// SPDX-License-Identifier: MIT
#include "catalog/builtin_presets.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "audio/snapshot.hpp"
#include "audio/sound_response.hpp"
#include "engine/art_strip.hpp"
#include "engine/plain_strip_cache.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "presets/families.hpp"

namespace quorvex {
namespace {

// Every built-in family, one row each; `name` and `name_sound` are registered from here alone.
constexpr std::array kPresetFamilies{
    &families::aurora,        &families::bloom,   &families::braid,   &families::circuit,  &families::comet,
    &families::constellation, &families::domino,  &families::glitch,  &families::loom,     &families::radar,
    &families::ribbon,        &families::ripples, &families::smileys, &families::spectrum, &families::spline,
    &families::square,        &families::wave,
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
    presetRegistry.insert_or_assign(std::string(family->name), AnimationFunc(family->plain));
    if (family->sound == nullptr) continue;
    const auto drawSoundForm = [family](std::int64_t width, std::int64_t frame) {
      // A pinned frame's snapshot is read in place; only an unpinned call needs a copy of its own.
      std::optional<AudioSnapshot> unpinned;
      const AudioSnapshot* pinned = pinnedSoundSnapshot();
      const AudioSnapshot& snapshot = pinned != nullptr ? *pinned : unpinned.emplace(currentSoundSnapshot());
      // The dispatcher chose this form from a snapshot read a moment earlier. Should the music have
      // stopped in between, draw what the following frames show, the plain sibling (a configured
      // replacement included), rather than flash the sound form's own silent picture for one frame.
      if (!snapshot.Active) {
        if (const auto plain = presetRegistry.find(family->name); plain != presetRegistry.end() && plain->second) {
          return fitArt(plain->second(width, frame), artWidth(width));
        }
      }
      if (family->soundOverPlain == nullptr) return family->sound(width, frame, snapshot);
      // A form that decorates its plain strip gets that strip from the engine's cache: the phase
      // moves every few frames, the audio at every frame.
      const std::int64_t n = artWidth(width);
      if (n < 1) return std::string();
      RuneStrip cells(n);
      fillPlainStrip(*family, cells, frame);
      return family->soundOverPlain(cells, frame, snapshot);
    };
    presetRegistry.insert_or_assign(std::string(family->name) + "_sound", drawSoundForm);
  }
  rotationPresets.clear();
  std::ranges::copy_if(defaultRotationPresets(), std::back_inserter(rotationPresets),
                       [](const std::string& name) { return presetRegistry.contains(name); });
}

}  // namespace quorvex
