// SPDX-License-Identifier: MIT
#include "presets/radar.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/families.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kRadar = animationName("radar");

constexpr std::array<std::string_view, 6> kNarrowFrames{"╶◜╴", "─◠─", "╶◝╴", "╶◞╴", "─◡─", "╶◟╴"};

constexpr char32_t kBlip = U'\u25C6';
constexpr char32_t kGridMark = U'\u254B';
constexpr char32_t kDoubleHorizontal = U'\u2550';
constexpr char32_t kLightHorizontal = U'\u2500';
constexpr char32_t kDashedHorizontal = U'\u2504';
constexpr char32_t kMiddleDot = U'\u00B7';
constexpr char32_t kSoundBlip = U'\u25CF';  // ●

constexpr std::chrono::nanoseconds kEchoLife = std::chrono::milliseconds(1650);

}  // namespace

double radarHeadPosition(std::int64_t n, std::int64_t phase) {
  if (n <= 0) return 0;
  const double width = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  // Euclidean so that the head stays on the circle even if the sum ever went below zero.
  return euclideanRemainder(signedOrganicNoise(kRadar, 1, p / 54) * 7 + 1.05 * p + 100 * width, width);
}

namespace {

// The head's glyph from the sweep set: it turns one step every 3 phase steps.
char32_t sweepGlyph(std::int64_t phase) {
  const GlyphSet& sweep = glyphs.radarSweep;
  return sweep[static_cast<std::size_t>(wrapIndex(phase / 3, static_cast<std::int64_t>(sweep.size())))];
}

// The full strip into `cells` (at least 8 of them).
void drawRadarStrip(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double w = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  const double echoA =
      euclideanRemainder(0.57 * w + 11 * signedOrganicNoise(kRadar, 2, p / 71) + 0.48 * p + 100 * w, w);
  // The second echo runs backwards, so after some hours its dividend turns negative: the
  // Euclidean remainder keeps it on the strip where a plain one would push it off.
  const double echoB = euclideanRemainder(w - 1 - (9 * signedOrganicNoise(kRadar, 3, p / 93) + 0.36 * p) + 100 * w, w);
  const double head = radarHeadPosition(n, phase);
  const OrganicEventList events = organicEvents(kRadar, 4, p, 29, 18, 34);
  // Where each event's blip sits does not depend on the column.
  std::array<double, OrganicEventList::kCapacity> blipAt{};
  for (std::size_t k = 0; k < events.size(); ++k) blipAt[k] = eventRandom(kRadar, 4, 2, events[k].Index) * w;
  const char32_t headGlyph = sweepGlyph(phase);

  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double toHead = wrappedDistance(column, head, w);
    const double a = std::max(0.0, 1 - toHead / 6);
    const double b = std::max(0.0, 1 - wrappedDistance(column, echoA, w) / 9);
    const double e = std::max(0.0, 1 - wrappedDistance(column, echoB, w) / 13);
    const double g = std::max({a, 0.64 * b, 0.42 * e});
    const double ripple = std::sin(0.29 * column - 0.1 * p);
    bool blip = false;
    for (std::size_t k = 0; k < events.size(); ++k) {
      blip = blip || (wrappedDistance(column, blipAt[k], w) < 0.65 && events[k].Envelope > 0.42);
    }
    char32_t glyph;
    if (blip) {
      glyph = kBlip;
    } else if (toHead < 0.55) {
      glyph = headGlyph;
    } else if (c % 11 == 0) {
      glyph = kGridMark;
    } else if (g > 0.72) {
      glyph = rampPick(glyphs.radarLevels, g);
    } else if (g > 0.38) {
      glyph = kDoubleHorizontal;
    } else if (ripple > 0.72) {
      glyph = kLightHorizontal;
    } else if (ripple > 0.35) {
      glyph = kDashedHorizontal;
    } else {
      glyph = U' ';
    }
    cells[c] = glyph;
  }
}

std::string radarArt(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kDrawnStripFullWidth, kNarrowFrames, drawRadarStrip);
}

// Per-region spread of an echo across the stereo field; a region the meter does not make has
// no echo.
std::optional<double> echoSpread(AudioRegion region) {
  switch (region) {
    case AudioRegion::bass:
      return 0.3;
    case AudioRegion::high:
      return 0.86;
    case AudioRegion::general:
      return 0.58;
  }
  return std::nullopt;
}

struct RadarSoundEcho {
  bool active = false;
  double centre = 0;
  double radius = 0;
  double amplitude = 0;
};

RadarSoundEcho radarSoundEcho(std::int64_t n, const AudioOnset& onset, double mid) {
  const std::optional<double> spread = echoSpread(onset.Region);
  // An onset stamped in the future is not yet visible.
  if (n <= 0 || !spread || onset.Age < std::chrono::nanoseconds::zero() || onset.Age >= kEchoLife) return {};
  const double p = ageFraction(onset.Age, kEchoLife);
  const double q = stereoPosition(onset.Position);
  const double half = 0.5 * static_cast<double>(n - 1);
  // The echo drifts further toward its side as it ages; from the middle it drifts right.
  const double drift = q > 0 ? p * half * 0.1 : q < 0 ? -(p * half * 0.1) : p * half * 0.06;
  RadarSoundEcho echo;
  echo.active = true;
  echo.centre = std::clamp(half + *spread * q * half + drift, 0.0, static_cast<double>(n - 1));
  echo.radius = 0.65 + 3.4 * mid + (onset.Region == AudioRegion::bass ? 0.8 : 0.0);
  echo.amplitude = (1 - smoothstep(p)) * onset.Strength;
  return echo;
}

// Where a cell's blip level comes from: the centre pulse and the echoes of the newest onsets.
void addRadarSoundLevels(LevelStrip& levels, const AudioSnapshot& s, double mid) {
  const std::int64_t n = levels.size();
  const double middle = 0.5 * static_cast<double>(n - 1);
  const double reach = 0.65 + 3.2 * mid;
  const double strength = 0.22 + 0.72 * s.Bass;
  for (std::int64_t i = 0; i < n; ++i) {
    const double t = std::abs(static_cast<double>(i) - middle);
    if (t <= reach) levels[i] = std::max(levels[i], (1 - t / (0.5 + reach)) * strength);
  }
  for (const AudioOnset& onset : newestTwoOnsets(s)) {
    const RadarSoundEcho echo = radarSoundEcho(n, onset, mid);
    if (!echo.active) continue;
    for (std::int64_t j = 0; j < n; ++j) {
      const double u = std::abs(static_cast<double>(j) - echo.centre);
      if (u <= echo.radius) levels[j] = std::max(levels[j], (1 - u / (0.4 + echo.radius)) * echo.amplitude);
    }
  }
}

void radarPlainCells(RuneStrip& cells, std::int64_t phase) {
  drawPlainStrip(cells, phase, kDrawnStripFullWidth, kNarrowFrames, drawRadarStrip);
}

std::string radarSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  LevelStrip levels(n);
  addRadarSoundLevels(levels, s, (s.LowMid + s.HighMid) * 0.5);

  const double w = static_cast<double>(n);
  const double head = radarHeadPosition(n, frame);
  const char32_t headGlyph = sweepGlyph(frame);
  // The wake behind the head grows with the bass.
  const double wakeLength = 6 + 8 * s.Bass;
  const bool treble = s.Treble > 0.32;
  const std::int64_t dotPeriod = treble ? std::max<std::int64_t>(25 - roundHalfAway(8 * s.Treble), 11) : 1;
  for (std::int64_t j = 0; j < n; ++j) {
    char32_t& cell = cells[j];
    const double distance = wrappedDistance(static_cast<double>(j), head, w);
    const double wake = std::max(0.0, 1 - distance / wakeLength);
    const bool space = cell == U' ';
    const bool faint = space || cell == kDashedHorizontal || cell == kLightHorizontal;
    if (levels[j] > 0.78) {
      cell = kBlip;
    } else if (levels[j] > 0.48) {
      cell = kSoundBlip;
    } else if (distance < 0.55) {
      cell = headGlyph;
    } else if (wake > 0.72 && (faint || cell == kDoubleHorizontal)) {
      cell = kDoubleHorizontal;
    } else if (wake > 0.38 && faint) {
      cell = kLightHorizontal;
    } else if (wake > 0.14 && space) {
      cell = kDashedHorizontal;
    } else if (treble && space && (j + frame / 4) % dotPeriod == 0) {
      cell = kMiddleDot;
    }
  }
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily radar{.name = "radar",
                         .plain = radarArt,
                         .sound = soundOverOwnPlainStrip<radarArt, radarPlainCells, radarSoundOverPlain>,
                         .narrowFrames = kNarrowFrames,
                         .plainCells = radarPlainCells,
                         .soundOverPlain = radarSoundOverPlain};
}  // namespace families

}  // namespace quorvex
