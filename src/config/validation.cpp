// SPDX-License-Identifier: MIT
#include "config/validation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "config/config_problem.hpp"
#include "text/terminal_columns.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// NaN fails every comparison, so each range is written as "inside" and negated.
bool within(double value, double low, double high) { return value >= low && value <= high; }

// The builtin reports whether the sum fits in 64 bits without the undefined behaviour of a signed
// overflow; the sum itself is not used.
bool sumOverflows(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum);
}

std::string number(double value) { return fmt::format("{}", value); }
std::string number(std::int64_t value) { return fmt::format("{}", value); }

// Passes on the bare message: key and value are dropped here, unlike in validateRuntimeSettings,
// which names both and the origin.
Status firstOf(const std::vector<SettingProblem>& problems) {
  if (problems.empty()) return {};
  return fail(problems.front().message);
}

}  // namespace

std::vector<SettingProblem> settingsProblems(const GeneralSettings& values) {
  std::vector<SettingProblem> problems;
  // Adds the "settings." prefix, so checks name the bare key. The full key has to be spelled as in
  // the recorded origins, or runtimeSettingProblems finds no place for it.
  const auto problem = [&](std::string_view key, std::string_view message, std::string value) {
    problems.push_back({fmt::format("settings.{}", key), std::string(message), std::move(value)});
  };
  if (!within(values.fps, 1, 60)) problem("fps", "frames per second must be between 1 and 60", number(values.fps));
  // Zero itself is refused, so within, which accepts its bounds, does not fit the lower end. Both
  // comparisons are negated to catch NaN.
  if (!(values.motion > 0) || !(values.motion <= kMaximumMotion)) {
    problem("motion", "motion must be greater than 0", number(values.motion));
  }
  // The upper bound is the largest finite double, which refuses infinity along with NaN.
  if (!within(values.approxCharWidth, kMinimumApproxCharWidth, std::numeric_limits<double>::max())) {
    problem("approx_char_width", "approximate character width must be greater than 0", number(values.approxCharWidth));
  }
  if (values.maxArtColumns < 0) {
    problem("max_art_columns", "maximum art columns must be greater than or equal to 0", number(values.maxArtColumns));
  } else if (values.maxArtColumns > kMaximumArtColumns) {
    problem("max_art_columns", "maximum art columns must be at most 4096", number(values.maxArtColumns));
  }
  if (values.titleReserveColumns < 0) {
    problem("title_reserve_columns", "title reserve columns must be greater than or equal to 0",
            number(values.titleReserveColumns));
  }
  // Hold and blend are judged together and give one problem at most. The sum is tried only when
  // both are positive.
  if (values.rotationHoldFrames <= 0 || values.rotationBlendFrames <= 0 ||
      sumOverflows(values.rotationHoldFrames, values.rotationBlendFrames)) {
    // Blend is blamed only when hold is fine by itself: 260 and 0 blame blend, 0 and 0 blame hold.
    const bool blame = values.rotationHoldFrames > 0 && values.rotationBlendFrames <= 0;
    problem(blame ? "rotation_blend_frames" : "rotation_hold_frames", "rotation hold/blend frames must be greater than 0",
            number(blame ? values.rotationBlendFrames : values.rotationHoldFrames));
  }
  if (values.titleMarkup != "auto" && values.titleMarkup != "on" && values.titleMarkup != "off") {
    problem("title_markup", "title markup must be auto, on or off", quoteForMessage(values.titleMarkup));
  }
  return problems;
}

std::vector<SettingProblem> audioProblems(std::string_view device, double sensitivity, double motion) {
  std::vector<SettingProblem> problems;
  // The rules apply to the trimmed name, so spaces around it do not count towards its length.
  const std::string_view trimmed = trimSpace(device);
  bool hasControl = false;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    // The loop has no step of its own and relies on decodeUtf8At to move pos past the character it
    // read.
    const char32_t cp = decodeUtf8At(trimmed, pos);
    hasControl = hasControl || cp < 0x20 || cp == 0x7F;
  }
  if (trimmed.empty()) {
    // Quotes the device as given, not the trimmed text, so that a name made of spaces shows as
    // such in the message.
    problems.push_back({"audio.device", "audio device must not be empty", quoteForMessage(device)});
  } else if (trimmed.size() > 512 || hasControl) {
    // An overlong name is reported by its size, so a name of 600 bytes shows as "600 bytes" and
    // does not flood the message.
    problems.push_back({"audio.device", "audio device must be at most 512 characters and contain no control characters",
                        trimmed.size() > 512 ? fmt::format("{} bytes", trimmed.size()) : quoteForMessage(trimmed)});
  }
  // The whole range test is negated, which makes NaN a problem too; the motion check below does
  // the same.
  if (!(sensitivity > 0 && sensitivity <= 10)) {
    problems.push_back({"audio.sensitivity", "audio sensitivity must be greater than 0 and at most 10", number(sensitivity)});
  }
  if (!(motion > 0 && motion <= 10)) {
    problems.push_back({"audio.motion", "audio motion must be greater than 0 and at most 10", number(motion)});
  }
  return problems;
}

std::vector<SettingProblem> indicatorProblems(const IndicatorGlyphs& glyphs) {
  struct Named {
    std::string_view key;
    const std::string* glyph;
  };
  // The order here is the order of the problems and decides who is blamed when two glyphs clash:
  // the later one. The pointers borrow from glyphs and live no longer than this call.
  const std::array<Named, 4> ordered{{{"unregistered", &glyphs.unregistered},
                                      {"pending", &glyphs.pending},
                                      {"registered", &glyphs.registered},
                                      {"pinned", &glyphs.pinned}}};
  std::vector<SettingProblem> problems;
  // Code points accepted so far, by position; a glyph rejected on its own leaves its slot at zero.
  std::array<char32_t, 4> seen{};
  int previousWidth = 0;
  // A glyph that is wrong by itself is not compared with the next (that would blame it twice).
  bool previousSound = false;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const std::string& glyph = *ordered[i].glyph;
    const auto problem = [&](std::string_view message) {
      problems.push_back({fmt::format("indicators.{}", ordered[i].key), std::string(message), quoteForMessage(glyph)});
    };
    const bool wasSound = previousSound;
    // Cleared before the checks so that each early continue leaves it false; it is set again once
    // the glyph has passed them by itself.
    previousSound = false;
    // Validity comes first, so code points are counted, and later decoded, only in well-formed
    // text.
    if (!isValidUtf8(glyph) || codePointCount(glyph) != 1) {
      problem("application indicator glyphs must each contain exactly one Unicode character");
      continue;
    }
    std::size_t pos = 0;
    const char32_t cp = decodeUtf8At(glyph, pos);
    if (!isPrintable(cp) || isUnicodeSpace(cp)) {
      problem("application indicator glyphs must be visible characters");
      continue;
    }
    const int width = runeColumns(cp);
    if (width < 1 || width > 2) {
      problem("application indicator glyphs must occupy one or two terminal columns");
      continue;
    }
    seen[i] = cp;
    previousSound = true;
    // Width is compared with the glyph just before, not with the first one: widths 1, 2, 1, 1
    // blame the second and the third. The else keeps a glyph that differs in width from being
    // reported a second time as a duplicate.
    if (i > 0 && wasSound && width != previousWidth) {
      // Searches the slots before i only, so a glyph never matches itself; with "●", "◔", "●" the
      // third is blamed.
      problem("application indicator glyphs must have equal terminal width");
    } else if (std::find(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(i), cp) !=
               seen.begin() + static_cast<std::ptrdiff_t>(i)) {
      problem("application indicator glyphs must be distinct");
    }
    previousWidth = width;
  }
  return problems;
}

Status validateSettings(const GeneralSettings& values) { return firstOf(settingsProblems(values)); }

Status validateAudioSettings(std::string_view device, double sensitivity, double motion) {
  return firstOf(audioProblems(device, sensitivity, motion));
}

Status validateApplicationIndicatorGlyphs(const IndicatorGlyphs& glyphs) { return firstOf(indicatorProblems(glyphs)); }

std::vector<ConfigProblem> runtimeSettingProblems() {
  std::vector<SettingProblem> found = settingsProblems(settings);
  std::vector<SettingProblem> audio = audioProblems(audioSettings.device, audioSettings.sensitivity, audioSettings.motion);
  std::vector<SettingProblem> glyphsFound = indicatorProblems(indicators);
  found.insert(found.end(), audio.begin(), audio.end());
  found.insert(found.end(), glyphsFound.begin(), glyphsFound.end());
  std::vector<ConfigProblem> problems;
  for (SettingProblem& problem : found) {
    problems.push_back({.isError = true,
                        .where = settingOrigin(problem.key),
                        .key = problem.key,
                        .message = fmt::format("{} (got {})", problem.message, problem.value)});
  }
  return problems;
}

Status validateRuntimeSettings() {
  const std::vector<ConfigProblem> problems = runtimeSettingProblems();
  if (problems.empty()) return {};
  return fail(describeProblem(problems.front()));
}

}  // namespace quorvex
