#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// A preset renderer: (width in terminal columns, animation phase) -> one line of art.
using animationFunc = std::function<std::string(std::int64_t width, std::int64_t frame)>;

// Name -> renderer. Filled with the built-ins at start, changed only by the configuration,
// read-only afterwards. Ordered, so listing it gives byte order.
using PresetRegistry = std::map<std::string, animationFunc, std::less<>>;
extern PresetRegistry presetRegistry;

// The preset chosen by --preset / MORROWICK_ANIMATION; empty runs the rotation.
extern std::string selectedPreset;
// The rotation order; never empty, only registered names.
extern std::vector<std::string> rotationPresets;
// The rotation used when the configuration names none of its own.
const std::vector<std::string>& defaultRotationPresets();

bool isSoundPreset(std::string_view name);
bool presetListUsesAudio(const std::vector<std::string>& names);
bool presetUsesAudio(std::string_view selected, const std::vector<std::string>& rotation);

// The renderer for a name at this moment: a sound preset falls back to its plain sibling while
// the audio snapshot is inactive. Returns nullptr for a name the registry does not hold.
const animationFunc* animationFuncFor(std::string_view name);

// The strip for the focused window at a display frame counter (not yet motion-scaled).
std::string activityArt(std::int64_t width, std::int64_t counter);

animationFunc frameAnimationArt(std::vector<std::string> frames, bool fill);

}  // namespace quorvex
