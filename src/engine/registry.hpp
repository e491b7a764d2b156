// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// A preset renderer: (width in terminal columns, animation phase) -> one line of art.
using AnimationFunc = std::function<std::string(std::int64_t width, std::int64_t frame)>;

// Name -> renderer. Filled with the built-ins at start, changed only by the configuration,
// read-only afterwards. Ordered, so listing it gives byte order.
using PresetRegistry = std::map<std::string, AnimationFunc, std::less<>>;
extern PresetRegistry presetRegistry;

// The preset chosen by --preset / MORROWICK_ANIMATION; empty runs the rotation.
extern std::string selectedPreset;
// The rotation order; never empty, only registered names.
extern std::vector<std::string> rotationPresets;
// The rotation used when the configuration names none of its own.
const std::vector<std::string>& defaultRotationPresets();

// The 17 sound-reactive built-ins, in byte order. Custom frame animations never join them, whatever
// their name; a custom entry that replaces one of them keeps the name in the set.
inline constexpr std::array<std::string_view, 17> soundPresets{
    "aurora_sound",  "bloom_sound",    "braid_sound",  "circuit_sound", "comet_sound",  "constellation_sound",
    "domino_sound",  "glitch_sound",   "loom_sound",   "radar_sound",   "ribbon_sound", "ripples_sound",
    "smileys_sound", "spectrum_sound", "spline_sound", "square_sound",  "wave_sound",
};

bool isSoundPreset(std::string_view name);
bool presetListUsesAudio(const std::vector<std::string>& names);
bool presetUsesAudio(std::string_view selected, const std::vector<std::string>& rotation);

// The renderer for a name at this moment: a sound preset falls back to its plain sibling while
// the audio snapshot is inactive. Returns nullptr for a name the registry does not hold.
const AnimationFunc* animationFuncFor(std::string_view name);

// What animationFuncFor chooses between for one name, looked up once: a caller that draws the
// same names frame after frame (the preview) keeps this and skips the name lookups. The
// pointers stay valid while no entry is erased from the registry.
struct PresetRenderers {
  const AnimationFunc* own = nullptr;             // the name's entry, or null
  const AnimationFunc* silentFallback = nullptr;  // a sound preset's plain sibling, or null
  bool sound = false;
};
PresetRenderers presetRenderersFor(std::string_view name);
// animationFuncFor(name) for the renderers of that name.
const AnimationFunc* animationFuncFor(const PresetRenderers& renderers);

// The strip for the focused window at a display frame counter (not yet motion-scaled).
std::string activityArt(std::int64_t width, std::int64_t counter);

// A renderer for a custom frame list: frame `phase mod count`, repeated to fill the width when
// `fill` is set, else cut or padded with spaces.
AnimationFunc frameAnimationArt(std::vector<std::string> frames, bool fill);

}  // namespace quorvex
