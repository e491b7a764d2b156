// SPDX-License-Identifier: MIT
#include "engine/rotation.hpp"

#include <cmath>
#include <limits>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "engine/art_strip.hpp"
#include "engine/frame_timing.hpp"
#include "engine/playback.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"

namespace quorvex {

std::string blendArt(std::string_view outgoing, std::string_view incoming, std::int64_t width, std::int64_t counter,
                     double mix) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  const double denominator = static_cast<double>(std::max<std::int64_t>(n - 1, 1));
  const std::int64_t jitterRow = counter / 5;
  ArtWriter out(n);
  // Both texts are walked code point by code point instead of being split into arrays; a text
  // that runs out is padded with spaces, as fitting it to n would. A chosen glyph is copied as it
  // stands, unless it was an invalid byte, which becomes U+FFFD.
  struct Rune {
    char32_t codePoint;
    std::string_view bytes;  // empty when the glyph must be encoded afresh
  };
  std::size_t outgoingPos = 0;
  std::size_t incomingPos = 0;
  const auto next = [](std::string_view text, std::size_t& pos) -> Rune {
    if (pos >= text.size()) return {U' ', " "};
    const std::size_t start = pos;
    const char32_t codePoint = decodeUtf8At(text, pos);
    const std::string_view bytes = text.substr(start, pos - start);
    return {codePoint, codePoint == kReplacementCharacter && bytes.size() == 1 ? std::string_view() : bytes};
  };
  // The wobble moves the edge by at most 0.13 from c / (n − 1) and the jitter by at most 0.05 more:
  // outside those reaches (or where both sides show the same glyph) the choice is known without
  // the sines. The margins exceed the bounds by far more than rounding can add.
  constexpr double kEdgeReach = 0.1801;
  constexpr double kJitterReach = 0.0501;
  for (std::int64_t c = 0; c < n; ++c) {
    const Rune fromOutgoing = next(outgoing, outgoingPos);
    const Rune fromIncoming = next(incoming, incomingPos);
    const double column = static_cast<double>(c);
    const double baseEdge = column / denominator;
    bool takeIncoming;
    if (fromOutgoing.codePoint == fromIncoming.codePoint || mix >= baseEdge + kEdgeReach) {
      takeIncoming = true;
    } else if (mix < baseEdge - kEdgeReach) {
      takeIncoming = false;
    } else {
      const double wobbledEdge = baseEdge + 0.13 * std::sin(column * 0.42 + static_cast<double>(counter) * 0.055);
      if (mix >= wobbledEdge + kJitterReach) {
        takeIncoming = true;
      } else if (mix < wobbledEdge - kJitterReach) {
        takeIncoming = false;
      } else {
        takeIncoming = mix >= wobbledEdge + (pseudoRandom(c, jitterRow, 17.0) - 0.5) * 0.1;
      }
    }
    const Rune& chosen = takeIncoming ? fromIncoming : fromOutgoing;
    if (chosen.bytes.empty()) {
      out.put(chosen.codePoint);
    } else {
      out.putEncoded(chosen.bytes);
    }
  }
  return std::move(out).finish();
}

namespace {

struct RotationSlot {
  std::size_t index;      // into rotationPresets
  std::int64_t position;  // display frames into the current period
  bool blending;
};

RotationSlot rotationSlot(std::int64_t counter) {
  const std::int64_t period = settings.rotationHoldFrames + settings.rotationBlendFrames;
  const std::int64_t cycle = counter / period;
  const std::int64_t position = counter % period;
  const auto count = static_cast<std::int64_t>(rotationPresets.size());
  return {static_cast<std::size_t>(cycle % count), position, position >= settings.rotationHoldFrames};
}

std::string render(const std::string& name, std::int64_t width, std::int64_t phase) {
  const AnimationFunc* renderer = animationFuncFor(name);
  if (renderer == nullptr || !*renderer) return {};
  return (*renderer)(width, phase);
}

// Keys are only compared for equality; wrapping sums keep huge counters defined.
std::int64_t wrappingSum(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

}  // namespace

std::string rotationArt(std::int64_t width, std::int64_t counter) {
  const RotationSlot slot = rotationSlot(counter);
  const std::string& current = rotationPresets[slot.index];
  const std::int64_t phase = motionPhase(counter);
  if (!slot.blending) return render(current, width, phase);
  const std::string& next = rotationPresets[(slot.index + 1) % rotationPresets.size()];
  const double mix = smoothstep(static_cast<double>(slot.position - settings.rotationHoldFrames) /
                                static_cast<double>(settings.rotationBlendFrames));
  return blendArt(render(current, width, phase), render(next, width, phase), width, counter, mix);
}

std::int64_t animationFrameKey(std::int64_t counter) {
  constexpr std::int64_t kSoundOffset = 20'000'000;
  constexpr std::int64_t kBlendOffset = 10'000'000;
  // A steered change cross-fades on every frame, hearing whatever either side hears.
  constexpr std::int64_t kFadeOffset = 30'000'000;
  if (playbackFadeMix(counter)) return wrappingSum(counter, kFadeOffset);
  if (!selectedPreset.empty()) return isSoundPreset(selectedPreset) ? counter : motionPhase(counter);
  counter = rotationCounter(counter);
  const RotationSlot slot = rotationSlot(counter);
  if (isSoundPreset(rotationPresets[slot.index])) return wrappingSum(counter, kSoundOffset);
  if (!slot.blending) {
    return wrappingSum(static_cast<std::int64_t>(slot.index) * 1'000'000, motionPhase(counter));
  }
  const std::string& next = rotationPresets[(slot.index + 1) % rotationPresets.size()];
  return wrappingSum(counter, isSoundPreset(next) ? kSoundOffset : kBlendOffset);
}

SoundUse animationSoundUse(std::int64_t counter) {
  SoundUse use = SoundUse::none;
  const auto consider = [&use](std::string_view name) {
    const PresetRenderers renderers = presetRenderersFor(name);
    if (!renderers.sound) return;
    use = animationFuncFor(renderers) == renderers.own ? SoundUse::hearing : std::max(use, SoundUse::silent);
  };
  if (playbackFadeMix(counter)) consider(playbackFade->from);
  if (!selectedPreset.empty()) {
    consider(selectedPreset);
    return use;
  }
  const RotationSlot slot = rotationSlot(rotationCounter(counter));
  consider(rotationPresets[slot.index]);
  if (slot.blending) consider(rotationPresets[(slot.index + 1) % rotationPresets.size()]);
  return use;
}

std::int64_t framesUntilNextAnimationKey(std::int64_t counter) {
  constexpr std::int64_t kLookahead = 240;
  const std::int64_t key = animationFrameKey(counter);
  for (std::int64_t k = 1; k <= kLookahead; ++k) {
    // A counter at the very top of the range stays there instead of overflowing.
    const std::int64_t later =
        counter > std::numeric_limits<std::int64_t>::max() - k ? std::numeric_limits<std::int64_t>::max() : counter + k;
    if (animationFrameKey(later) != key) return k;
  }
  return 1;
}

}  // namespace quorvex
