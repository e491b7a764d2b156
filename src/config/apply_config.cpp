// SPDX-License-Identifier: MIT
#include "config/apply_config.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/utf8.hpp"
#include "engine/plain_strip_cache.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Overlays a parsed configuration on the program's shared state: settings, audio, indicators,
// glyph sets, icon rules, the preset registry and the rotation. Options left unset, empty glyph
// strings and an empty rotation leave the current value in place, so what was set up earlier acts
// as the default. applyConfig runs the steps in order, and the built-in presets should be
// registered before it, because configured animations replace entries of the same name and the
// rotation accepts only names already in the registry.
template <class T>
void overwrite(T& setting, const std::optional<T>& configured) {
  if (configured) setting = *configured;
}

void applySettings(const ConfigSettings& configured) {
  overwrite(settings.fps, configured.FPS);
  overwrite(settings.motion, configured.Motion);
  overwrite(settings.approxCharWidth, configured.ApproxCharWidth);
  overwrite(settings.maxArtColumns, configured.MaxArtColumns);
  overwrite(settings.titleReserveColumns, configured.TitleReserveColumns);
  overwrite(settings.rotationHoldFrames, configured.RotationHoldFrames);
  overwrite(settings.rotationBlendFrames, configured.RotationBlendFrames);
  overwrite(settings.detectChildProcess, configured.DetectChildProcess);
  overwrite(settings.titleMarkup, configured.TitleMarkup);
  overwrite(settings.pauseHiddenArt, configured.PauseHiddenArt);
}

void applyAudio(const ConfigAudio& configured) {
  // The name passes through trimSpace first, which is why this option does not use overwrite.
  if (configured.Device) audioSettings.device = std::string(trimSpace(*configured.Device));
  overwrite(audioSettings.sensitivity, configured.Sensitivity);
  overwrite(audioSettings.motion, configured.Motion);
}

void applyIcons(const std::map<std::string, std::string>& icons) {
  std::vector<IconRule> rules = configuredIconRules(icons);
  // Configured rules go in front and those already in place follow, so the list grows with each
  // call.
  rules.insert(rules.end(), iconRules.begin(), iconRules.end());
  iconRules = std::move(rules);
}

void applyAnimations(const std::map<std::string, FrameAnimation>& animations) {
  for (const auto& [name, animation] : animations) {
    // A skipped animation leaves any preset already registered under its name untouched.
    if (animation.Frames.empty() || isLegacyBundledFrameAnimation(name, animation)) continue;
    // A configured animation takes the place of a registered preset with the same name.
    presetRegistry.insert_or_assign(name, frameAnimationArt(animation.Frames, animation.Fill));
  }
}

void applyRotation(const std::vector<std::string>& presets) {
  if (presets.empty()) return;
  std::vector<std::string> known = filterKnownPresets(presets);
  // When none of the names is registered, the current rotation stays, so a list of misspelt names
  // cannot empty it.
  if (!known.empty()) rotationPresets = std::move(known);
}

}  // namespace

void applyIndicatorConfig(const ConfigIndicators& configured) {
  overwrite(indicators.unregistered, configured.Unregistered);
  overwrite(indicators.pending, configured.Pending);
  overwrite(indicators.registered, configured.Registered);
  overwrite(indicators.pinned, configured.Pinned);
}

// Each configured string is paired with the glyph set it replaces, so a new set needs one more row
// and a larger array size.
void applyGlyphConfig(const ConfigGlyphs& configured) {
  const std::array<std::pair<const std::string*, GlyphSet*>, 12> sets{{
      {&configured.AuroraBars, &glyphs.auroraBars},
      {&configured.AuroraDots, &glyphs.auroraDots},
      {&configured.AuroraSparkles, &glyphs.auroraSparkles},
      {&configured.ShadeRamp, &glyphs.shadeRamp},
      {&configured.SpectrumBars, &glyphs.spectrumBars},
      {&configured.SpectrumLeft, &glyphs.spectrumLeft},
      {&configured.SpectrumRight, &glyphs.spectrumRight},
      {&configured.RadarLevels, &glyphs.radarLevels},
      {&configured.RadarSweep, &glyphs.radarSweep},
      {&configured.ConstellationStar, &glyphs.constellationStars},
      {&configured.CircuitTiles, &glyphs.circuitTiles},
      {&configured.CometTrail, &glyphs.cometTrail},
  }};
  for (const auto& [text, set] : sets) {
    if (text->empty()) continue;
    // A set is filled by code point, not by byte: "░▒▓" is nine bytes but three glyphs. An invalid
    // byte becomes U+FFFD.
    const std::u32string codePoints = decodeUtf8(*text);
    set->assign(codePoints.begin(), codePoints.end());
  }
  // This function can also be called without applyConfig, so it announces the change itself.
  bumpConfigurationRevision();
}

std::vector<IconRule> configuredIconRules(const std::map<std::string, std::string>& icons) {
  std::vector<IconRule> rules;
  rules.reserve(icons.size());
  for (const auto& [key, icon] : icons) rules.push_back({lowerCase(key), icon});
  // Longer needles come first: with "vim" and "nvim", a front-to-back search meets "nvim" before
  // the shorter needle it contains. Lower-casing can make two keys equal, such as "Vim" and "vim";
  // comparing the icons then still gives a fixed order.
  std::ranges::sort(rules, [](const IconRule& a, const IconRule& b) {
    if (a.needle.size() != b.needle.size()) return a.needle.size() > b.needle.size();
    if (a.needle != b.needle) return a.needle < b.needle;
    return a.icon < b.icon;
  });
  return rules;
}

// Only an exact copy counts: the name, a Fill that tests true, and every frame in the same order.
// One changed character makes the animation a custom one, which applyAnimations registers.
bool isLegacyBundledFrameAnimation(std::string_view name, const FrameAnimation& animation) {
  static const std::vector<std::string> kRibbonFrames{
      "··░░▒▒▓▓▒▒░░··  ", "·░░▒▒▓▓▒▒░░··  ·", "░░▒▒▓▓▒▒░░··  ··", "░▒▒▓▓▒▒░░··  ··░",
      "▒▒▓▓▒▒░░··  ··░░", "▒▓▓▒▒░░··  ··░░▒", "▓▓▒▒░░··  ··░░▒▒", "▓▒▒░░··  ··░░▒▒▓",
  };
  static const std::vector<std::string> kShutterFrames{
      "░░▒▒▓▓██▓▓▒▒░░··",
      "·░░▒▒▓▓██▓▓▒▒░░·",
      "··░░▒▒▓▓██▓▓▒▒░░",
      "░··░░▒▒▓▓██▓▓▒▒░",
  };
  if (!animation.Fill) return false;
  if (name == "ribbon") return animation.Frames == kRibbonFrames;
  if (name == "shutter") return animation.Frames == kShutterFrames;
  return false;
}

// Keeps the order and any repeated names. The answer depends on the registry at the time of the
// call, so names registered later are missed.
std::vector<std::string> filterKnownPresets(const std::vector<std::string>& names) {
  std::vector<std::string> known;
  for (const std::string& name : names) {
    if (presetRegistry.contains(name)) known.push_back(name);
  }
  return known;
}

void applyConfig(const Config& config) {
  applySettings(config.Settings);
  applyAudio(config.Audio);
  applyIndicatorConfig(config.Indicators);
  applyGlyphConfig(config.Glyphs);
  applyIcons(config.Icons);
  // Must precede applyRotation, or a rotation naming a newly configured animation would lose that
  // name.
  applyAnimations(config.Animation);
  applyRotation(config.Rotation.Presets);
  // Art drawn before was drawn from the settings and glyph sets just replaced.
  bumpConfigurationRevision();
}

}  // namespace quorvex
