// SPDX-License-Identifier: MIT
#include "engine/registry.hpp"

#include <algorithm>
#include <utility>

#include "audio/snapshot.hpp"
#include "audio/sound_response.hpp"
#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/frame_timing.hpp"
#include "engine/playback.hpp"
#include "engine/random.hpp"
#include "engine/rotation.hpp"

namespace quorvex {

// Keeps the name-to-renderer table and turns a preset name, or the current selection, into one
// line of art. presetRenderersFor does the name lookups, animationFuncFor picks one of the two
// results by asking whether sound is active, and presetArt calls the pick. activityArt sits on
// top: it draws the selected preset or the rotation, and mixes in the outgoing preset while a fade
// runs. The globals are read here without a lock.
PresetRegistry presetRegistry;
std::string selectedPreset;
std::vector<std::string> rotationPresets;

static_assert(std::ranges::is_sorted(soundPresets), "isSoundPreset searches the set by halves");

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& defaultRotationPresets() {
  static const std::vector<std::string> names{
      "loom",    "aurora", "bloom", "spectrum", "square",  "ripples", "radar",  "constellation",
      "circuit", "glitch", "braid", "comet",    "smileys", "wave",    "spline", "domino",
  };
  return names;
}

bool isSoundPreset(std::string_view name) {
  // The frame-key search asks this up to 241 times a call; most names fail the suffix at once.
  if (!name.ends_with("_sound")) return false;
  // The suffix alone does not qualify: "rain_sound" gets this far and is still refused, because
  // the set is fixed.
  return std::ranges::binary_search(soundPresets, name);
}

bool presetListUsesAudio(const std::vector<std::string>& names) {
  return std::ranges::any_of(names, [](const std::string& name) { return isSoundPreset(name); });
}

bool presetUsesAudio(std::string_view selected, const std::vector<std::string>& rotation) {
  // A selected preset replaces the rotation, so sound presets waiting in the rotation do not count
  // here.
  if (!selected.empty()) return isSoundPreset(selected);
  return presetListUsesAudio(rotation);
}

PresetRenderers presetRenderersFor(std::string_view name) {
  constexpr std::string_view kSoundSuffix = "_sound";
  PresetRenderers renderers;
  renderers.sound = isSoundPreset(name);
  if (renderers.sound) {
    // Cutting the six-byte suffix turns "wave_sound" into "wave". With no such entry the fallback
    // stays null, and the sound preset keeps its own renderer even in silence.
    const auto plain = presetRegistry.find(name.substr(0, name.size() - kSoundSuffix.size()));
    if (plain != presetRegistry.end()) renderers.silentFallback = &plain->second;
  }
  const auto found = presetRegistry.find(name);
  if (found != presetRegistry.end()) renderers.own = &found->second;
  return renderers;
}

// Sound activity is asked on each call, so a caller holding the same PresetRenderers still
// switches when sound starts or stops.
const AnimationFunc* animationFuncFor(const PresetRenderers& renderers) {
  // Silence (or no capture at all) shows the plain sibling until the snapshot is active again.
  if (renderers.sound && renderers.silentFallback != nullptr && !rawSoundSnapshotActive()) {
    return renderers.silentFallback;
  }
  return renderers.own;
}

// The result points into the registry, not into the temporary, so it outlives this call.
const AnimationFunc* animationFuncFor(std::string_view name) { return animationFuncFor(presetRenderersFor(name)); }

namespace {

std::string presetArt(std::string_view name, std::int64_t width, std::int64_t counter) {
  // The entry only stores registered names; a stray one draws nothing rather than crash.
  const AnimationFunc* render = animationFuncFor(name);
  // A registered entry can hold an empty std::function, and calling that would throw.
  if (render == nullptr || !*render) return {};
  return (*render)(width, motionPhase(counter));
}

}  // namespace

std::string activityArt(std::int64_t width, std::int64_t counter) {
  std::string art =
      selectedPreset.empty() ? rotationArt(width, rotationCounter(counter)) : presetArt(selectedPreset, width, counter);
  const auto fade = playbackFadeMix(counter);
  // Past this point playbackFade is dereferenced, which relies on a mix being returned only while
  // a fade is set.
  if (!fade) return art;
  return blendArt(presetArt(playbackFade->from, width, counter), art, width, counter, smoothstep(*fade));
}

namespace {

class FrameAnimation {
 public:
  FrameAnimation(std::vector<std::string> frames, bool fill) : fill_(fill) {
    // Decoded once here so that a frame costs only its output string.
    frames_.reserve(frames.size());
    for (const std::string& frame : frames) frames_.push_back(decodeUtf8(frame));
  }

  std::string operator()(std::int64_t width, std::int64_t phase) const {
    const std::int64_t n = artWidth(width);
    if (n == 0 || frames_.empty()) return {};
    const auto count = static_cast<std::int64_t>(frames_.size());
    // Phases are never negative; a stray one still picks a frame.
    const std::u32string& frame = frames_[static_cast<std::size_t>(wrapIndex(phase, count))];
    ArtWriter out(n);
    // The empty check also prevents a modulo by zero below; an empty frame falls through and
    // becomes all spaces.
    if (fill_ && !frame.empty()) {
      // At width 5 the frame "ab" gives "ababa".
      for (std::int64_t c = 0; c < n; ++c) out.put(frame[static_cast<std::size_t>(c) % frame.size()]);
      return std::move(out).finish();
    }
    // Lengths count code points, not bytes: at width 5, "abcdefg" is cut to "abcde" and "abc" gets
    // two spaces.
    const auto kept = std::min<std::int64_t>(n, static_cast<std::int64_t>(frame.size()));
    for (std::int64_t c = 0; c < kept; ++c) out.put(frame[static_cast<std::size_t>(c)]);
    for (std::int64_t c = kept; c < n; ++c) out.put(U' ');
    return std::move(out).finish();
  }

 private:
  std::vector<std::u32string> frames_;
  bool fill_;
};

}  // namespace

AnimationFunc frameAnimationArt(std::vector<std::string> frames, bool fill) {
  return FrameAnimation(std::move(frames), fill);
}

}  // namespace quorvex
