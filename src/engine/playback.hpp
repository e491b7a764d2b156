// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvex {

// What plays can be changed while the daemon runs (quorvexctl, a reload). The rotation can be
// moved on: `rotationOffset` display frames are added to the counter before the rotation reads
// it. A change of the preset on show cross-fades from the one shown before, over
// settings.rotationBlendFrames, as the rotation's own change does.
struct PlaybackFade {
  std::string from;        // the preset that showed when the change came
  std::int64_t start = 0;  // the display frame counter of the change
};
extern std::int64_t rotationOffset;
extern std::optional<PlaybackFade> playbackFade;

// The fade's mix at a counter (0 up to below 1), or nothing when no fade shows then.
std::optional<double> playbackFadeMix(std::int64_t counter);
// The counter the rotation reads: moved by the offset, never below 0.
std::int64_t rotationCounter(std::int64_t counter);
// The preset that mostly shows at a counter: the fade's outgoing one in its first half, the
// chosen one, or the rotation's entry (its next one past the middle of a cross-fade).
std::string shownPreset(std::int64_t counter);

// From `counter` on, what plays shows a fade from `shownBefore` whenever that differs from the
// preset that shows now.
void fadeFrom(const std::string& shownBefore, std::int64_t counter);
// Plays `preset` (empty: the rotation, where the counter has it) from `counter` on.
void playPreset(std::string preset, std::int64_t counter);
// The next or previous entry of the rotation from `counter` on. While the rotation plays it
// moves on to that entry's hold; a chosen preset is replaced by the rotation entry beside it
// (the first or last entry when it is not in the rotation).
enum class PlaybackStep { next, previous };
void stepPlayback(PlaybackStep step, std::int64_t counter);
// No offset and no fade: the rotation as the counter alone has it.
void resetPlayback();

}  // namespace quorvex
