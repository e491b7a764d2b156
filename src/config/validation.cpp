// SPDX-License-Identifier: MIT
#include "config/validation.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/utf8.hpp"
#include "text/terminal_columns.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// NaN fails every comparison, so each range is written as "inside" and negated.
bool within(double value, double low, double high) { return value >= low && value <= high; }

bool sumOverflows(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum);
}

}  // namespace

Status validateSettings(const GeneralSettings& values) {
  if (!within(values.fps, 1, 60)) return fail("frames per second must be between 1 and 60");
  if (!(values.motion > 0) || !(values.motion <= kMaximumMotion)) {
    return fail("motion must be greater than 0");
  }
  if (!within(values.approxCharWidth, kMinimumApproxCharWidth, std::numeric_limits<double>::max())) {
    return fail("approximate character width must be greater than 0");
  }
  if (values.maxArtColumns < 0) return fail("maximum art columns must be greater than or equal to 0");
  if (values.maxArtColumns > kMaximumArtColumns) return fail("maximum art columns must be at most 4096");
  if (values.titleReserveColumns < 0) {
    return fail("title reserve columns must be greater than or equal to 0");
  }
  if (values.rotationHoldFrames <= 0 || values.rotationBlendFrames <= 0 ||
      sumOverflows(values.rotationHoldFrames, values.rotationBlendFrames)) {
    return fail("rotation hold/blend frames must be greater than 0");
  }
  if (values.titleMarkup != "auto" && values.titleMarkup != "on" && values.titleMarkup != "off") {
    return fail("title markup must be auto, on or off");
  }
  return {};
}

Status validateAudioSettings(std::string_view device, double sensitivity, double motion) {
  const std::string_view trimmed = trimSpace(device);
  if (trimmed.empty()) return fail("audio device must not be empty");
  bool hasControl = false;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const char32_t cp = decodeUtf8At(trimmed, pos);
    hasControl = hasControl || cp < 0x20 || cp == 0x7F;
  }
  if (trimmed.size() > 512 || hasControl) {
    return fail("audio device must be at most 512 characters and contain no control characters");
  }
  if (!(sensitivity > 0 && sensitivity <= 10)) {
    return fail("audio sensitivity must be greater than 0 and at most 10");
  }
  if (!(motion > 0 && motion <= 10)) return fail("audio motion must be greater than 0 and at most 10");
  return {};
}

Status validateApplicationIndicatorGlyphs(const IndicatorGlyphs& glyphs) {
  const std::array<const std::string*, 4> ordered{&glyphs.unregistered, &glyphs.pending, &glyphs.registered,
                                                  &glyphs.pinned};
  std::array<char32_t, 4> seen{};
  int previousWidth = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const std::string& glyph = *ordered[i];
    if (!isValidUtf8(glyph) || codePointCount(glyph) != 1) {
      return fail("application indicator glyphs must each contain exactly one Unicode character");
    }
    std::size_t pos = 0;
    const char32_t cp = decodeUtf8At(glyph, pos);
    if (!isPrintable(cp) || isUnicodeSpace(cp)) {
      return fail("application indicator glyphs must be visible characters");
    }
    const int width = runeColumns(cp);
    if (width < 1 || width > 2) {
      return fail("application indicator glyphs must occupy one or two terminal columns");
    }
    if (i > 0 && width != previousWidth) {
      return fail("application indicator glyphs must have equal terminal width");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (seen[j] == cp) return fail("application indicator glyphs must be distinct");
    }
    seen[i] = cp;
    previousWidth = width;
  }
  return {};
}

Status validateRuntimeSettings() {
  if (auto valid = validateSettings(settings); !valid) return valid;
  if (auto valid = validateAudioSettings(audioSettings.device, audioSettings.sensitivity, audioSettings.motion);
      !valid) {
    return valid;
  }
  return validateApplicationIndicatorGlyphs(indicators);
}

}  // namespace quorvex
