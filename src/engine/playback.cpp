// SPDX-License-Identifier: MIT
#include "engine/playback.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/registry.hpp"
#include "settings/settings.hpp"

namespace quorvex {

// Works out which preset shows at a display frame and changes that choice with a cross-fade.
// Nothing advances per frame: the answer is computed from the counter, the offset, the fade and
// the chosen preset, so a change only rewrites those. Both playPreset and stepPlayback note what
// shows, change the state and then call fadeFrom, which compares before and after.
std::int64_t rotationOffset = 0;
std::optional<PlaybackFade> playbackFade;

std::optional<double> playbackFadeMix(std::int64_t counter) {
  if (!playbackFade || counter < playbackFade->start) return std::nullopt;
  const std::int64_t into = counter - playbackFade->start;
  // into is at least 0 here, so zero blend frames return before the division.
  if (into >= settings.rotationBlendFrames) return std::nullopt;
  return static_cast<double>(into) / static_cast<double>(settings.rotationBlendFrames);
}

std::int64_t rotationCounter(std::int64_t counter) {
  if (rotationOffset > 0 && counter > std::numeric_limits<std::int64_t>::max() - rotationOffset) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return std::max<std::int64_t>(0, counter + rotationOffset);
}

namespace {

struct ShownSlot {
  std::int64_t cycle;  // rotation periods before the entry that mostly shows
  std::int64_t period;
};

// Past the middle of a cross-fade the incoming entry is what the eye sees.
ShownSlot shownRotationSlot(std::int64_t counter) {
  const std::int64_t period = settings.rotationHoldFrames + settings.rotationBlendFrames;
  const std::int64_t at = rotationCounter(counter);
  const std::int64_t position = at % period;
  // With a hold of 100 and a blend of 20, positions 110 to 119 already count as the next entry.
  const bool pastMiddle = position >= settings.rotationHoldFrames + settings.rotationBlendFrames / 2;
  return {at / period + (pastMiddle ? 1 : 0), period};
}

const std::string& rotationEntry(std::int64_t cycle) {
  const auto count = static_cast<std::int64_t>(rotationPresets.size());
  return rotationPresets[static_cast<std::size_t>(cycle % count)];
}

}  // namespace

std::string shownPreset(std::int64_t counter) {
  if (const auto mix = playbackFadeMix(counter); mix && *mix < 0.5) return playbackFade->from;
  if (!selectedPreset.empty()) return selectedPreset;
  if (rotationPresets.empty()) return {};
  return rotationEntry(shownRotationSlot(counter).cycle);
}

void fadeFrom(const std::string& shownBefore, std::int64_t counter) {
  // The old fade goes first, or shownPreset could still answer with its outgoing preset and the
  // comparison would miss the change.
  playbackFade.reset();
  if (shownPreset(counter) != shownBefore) playbackFade = PlaybackFade{shownBefore, counter};
}

void playPreset(std::string preset, std::int64_t counter) {
  const std::string before = shownPreset(counter);
  selectedPreset = std::move(preset);
  fadeFrom(before, counter);
}

void stepPlayback(PlaybackStep step, std::int64_t counter) {
  if (rotationPresets.empty()) return;
  const auto count = static_cast<std::int64_t>(rotationPresets.size());
  const std::string before = shownPreset(counter);
  if (!selectedPreset.empty()) {
    const auto found = std::ranges::find(rotationPresets, selectedPreset);
    std::int64_t index = step == PlaybackStep::next ? 0 : count - 1;
    if (found != rotationPresets.end()) {
      const auto at = static_cast<std::int64_t>(found - rotationPresets.begin());
      // Adding count - 1 steps back without going negative: among three entries, 0 becomes (0 + 2)
      // % 3 = 2.
      index = (at + (step == PlaybackStep::next ? 1 : count - 1)) % count;
    }
    selectedPreset = rotationPresets[static_cast<std::size_t>(index)];
  } else {
    const ShownSlot shown = shownRotationSlot(counter);
    // Adding count − 1 entries goes one back without ever reading a negative counter.
    const std::int64_t target = shown.cycle + (step == PlaybackStep::next ? 1 : count - 1);
    // Replaces the old offset, which shown.cycle already includes, so that the entry starts at
    // position 0 of its hold. With a period of 120, counter 250 and no offset, next targets cycle
    // 3: 360 - 250 = 110.
    rotationOffset = target * shown.period - counter;
  }
  fadeFrom(before, counter);
}

void resetPlayback() {
  rotationOffset = 0;
  playbackFade.reset();
}

}  // namespace quorvex
