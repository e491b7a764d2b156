// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// Column by column, the incoming art where mix reaches a wobbling, jittered edge, else the outgoing.
std::string blendArt(std::string_view outgoing, std::string_view incoming, std::int64_t width, std::int64_t counter,
                     double mix);
// The rotation through rotationPresets: hold each, then cross-fade into the next.
std::string rotationArt(std::int64_t width, std::int64_t counter);

// Equal keys mean the art cannot have changed between two display frames.
std::int64_t animationFrameKey(std::int64_t counter);
// What the art at a display frame counter makes of the sound right now: `hearing` art is no
// function of the counter alone and cannot be worked out ahead; `silent` art is a sound preset
// drawing its plain sibling, until the sound comes back.
enum class SoundUse { none, silent, hearing };
SoundUse animationSoundUse(std::int64_t counter);
// Frames (1..240) until the art can look different; 1 when it never changes within 240.
std::int64_t framesUntilNextAnimationKey(std::int64_t counter);

}  // namespace quorvex
