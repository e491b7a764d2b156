// SPDX-License-Identifier: MIT
#include "presets/comet.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kComet = animationName("comet");
constexpr AnimationName kCometSound = animationName("comet_sound");
constexpr AnimationName kCometSoundBeat = animationName("comet_sound_beat");

constexpr std::array<std::string_view, 5> kNarrowFrames{"░▒☄", "▒▓✦", "▓█✶", "▒▓✧", "░▒·"};
constexpr std::int64_t kFullStripWidth = 8;

constexpr char32_t kSpace = U' ';
constexpr char32_t kDot = U'\u00B7';             // ·
constexpr char32_t kBulletOperator = U'\u2219';  // ∙
constexpr char32_t kLightShade = U'\u2591';      // ░
constexpr char32_t kMediumShade = U'\u2592';     // ▒
constexpr char32_t kDarkShade = U'\u2593';       // ▓
constexpr char32_t kBigDot = U'\u25CF';          // ●
constexpr char32_t kBullet = U'\u2022';          // •
constexpr char32_t kStar = U'\u2726';            // ✦
constexpr char32_t kOpenStar = U'\u2727';        // ✧
constexpr char32_t kSpark = U'\u2736';           // ✶
constexpr char32_t kCometGlyph = U'\u2604';      // ☄

constexpr std::array<char32_t, 4> kHeads{kCometGlyph, kStar, kOpenStar, kSpark};

// Three independent layers of traffic; later layers are drawn over earlier ones.
struct CometLayer {
  std::uint64_t stream;
  double spacing;
  double shortest;
  double longest;
};
constexpr std::array<CometLayer, 3> kLayers{{{1, 34, 22, 34}, {2, 53, 30, 46}, {3, 79, 38, 58}}};

constexpr std::int64_t kBackgroundStreams = 17;

// Over its event a comet enters fully from one edge and leaves fully at the other.
cometHead cometFor(std::int64_t n, std::uint64_t stream, const OrganicEvent& event) {
  const std::int64_t extra = saturatingFloor(17 * eventRandom(kComet, stream, 2, event.Index));
  const std::int64_t travel = saturatingFloor(static_cast<double>(n + 2 * extra + 20) * event.Progress);
  const bool fliesLeft = eventRandom(kComet, stream, 3, event.Index) < 0.38;
  return {
      .pos = fliesLeft ? n + extra - travel + 10 : travel - extra - 10,
      .dir = fliesLeft ? -1 : 1,
      .length = extra + 10,
      .head = kHeads[scaledIndex(kHeads.size(), eventRandom(kComet, stream, 4, event.Index))],
      .event = event,
      .stream = stream,
  };
}

}  // namespace

void drawComet(RuneStrip& cells, const cometHead& comet, bool dottedTrail) {
  const std::int64_t n = cells.size();
  const double brightness = std::min(1.0, 1.7 * comet.event.Envelope);
  for (std::int64_t j = 0; j < comet.length; ++j) {
    const std::int64_t col = comet.pos - j * comet.dir;
    if (col < 0 || col >= n) continue;  // cut off at the strip's edges, never wrapped
    if (j == 0) {
      cells[col] = comet.head;
    } else if (dottedTrail && j % 5 == 0) {
      cells[col] = kDot;
    } else {
      const double fade = 1 - static_cast<double>(j) / static_cast<double>(comet.length);
      cells[col] = rampPick(glyphs.cometTrail, std::max(0.0, fade) * brightness);
    }
    // A spark beside the trail, only next to a trail cell that is itself on the strip; for a
    // comet flying left the next trail cell is drawn over it.
    if (j == 2 && col + 1 < n && eventRandom(kComet, comet.stream, 22, comet.event.Index) > 0.46) {
      cells[col + 1] = kSpark;
    }
  }
}

namespace {

// The full strip (n >= 8): a dim shimmer crossed by the comets of every layer.
void drawCometStrip(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double p = static_cast<double>(phase);
  std::array<AnimationStream, kBackgroundStreams> shimmer{};
  for (std::int64_t k = 0; k < kBackgroundStreams; ++k) {
    shimmer[static_cast<std::size_t>(k)] = animationStream(kComet, static_cast<std::uint64_t>(10 + k));
  }
  for (std::int64_t c = 0; c < n; ++c) {
    const double v =
        organicNoise(shimmer[static_cast<std::size_t>(c % kBackgroundStreams)], p / 31 + 0.04 * static_cast<double>(c));
    cells[c] = rampPick(glyphs.shadeRamp, v * 0.2 + 0.08);
  }
  std::int64_t k = 0;  // counts the comets over all layers: the second one has a dotted trail
  for (const CometLayer& layer : kLayers) {
    for (const OrganicEvent& event :
         organicEvents(kComet, layer.stream, p, layer.spacing, layer.shortest, layer.longest)) {
      drawComet(cells, cometFor(n, layer.stream, event), k == 1);
      ++k;
    }
  }
}

// The plain picture in `cells`: the narrow frame padded with spaces, or the full strip.
void drawPlainComet(RuneStrip& cells, std::int64_t phase) {
  if (cells.size() >= kFullStripWidth) {
    drawCometStrip(cells, phase);
  } else {
    cells.assign(shortFrame(cells.size(), phase, kNarrowFrames));
  }
}

std::string cometArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);
  RuneStrip cells(n);
  drawCometStrip(cells, phase);
  return cells.encode();
}

// The band under column i of n: bass on the left, treble on the right.
double bandAt(std::int64_t i, std::int64_t n, const AudioSnapshot& s) {
  const double share = static_cast<double>(i) / static_cast<double>(std::max<std::int64_t>(n - 1, 1));
  return interpolatedAudioBand(share * 31, s.Bands);
}

void brightenByBands(RuneStrip& cells, const AudioSnapshot& s) {
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    char32_t& cell = cells[i];
    if (cell != kDot && cell != kLightShade && cell != kMediumShade) continue;
    const double b = bandAt(i, cells.size(), s);
    // One step at most, decided by the glyph the cell held before.
    if (cell == kDot) {
      if (b > 0.34) cell = kLightShade;
    } else if (cell == kLightShade) {
      if (b > 0.5) cell = kMediumShade;
    } else if (b > 0.66) {
      cell = kDarkShade;
    }
  }
}

void addCometSoundParticles(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const double width = static_cast<double>(n);
  // At least three particles, and no more than a sixth of the strip once that exceeds three.
  const std::int64_t wanted = roundHalfAway((0.14 * s.Level + 0.025) * width);
  const std::int64_t count = std::min(std::max<std::int64_t>(wanted, 3), std::max<std::int64_t>(n / 6, 3));
  for (std::int64_t k = 0; k < count; ++k) {
    const double offset = organicNoise(kCometSound, static_cast<std::uint64_t>(k + 10), 0.29) * width;
    const double speed = organicNoise(kCometSound, static_cast<std::uint64_t>(k + 30), 0.73) * 0.012 + 0.007;
    const double travelled = std::fmod(speed * static_cast<double>(frame) + offset, width);
    const std::int64_t p = std::clamp<std::int64_t>(saturatingFloor(std::trunc(travelled)), 0, n - 1);
    char32_t& cell = cells[p];
    if (cell != kSpace && cell != kDot && cell != kBulletOperator) continue;
    if (s.Treble > 0.52 && k % 4 == 0) {
      cell = kOpenStar;
    } else if (0.55 * bandAt(p, n, s) + 0.45 * s.Level > 0.58) {
      cell = kLightShade;
    } else {
      cell = k % 3 == 0 ? kBulletOperator : kDot;
    }
  }
}

void addCometSoundPointPulse(RuneStrip& cells, std::int64_t frame, double pulse) {
  if (pulse <= 0) return;
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    const double v =
        organicNoise(kCometSoundBeat, static_cast<std::uint64_t>(i + 100), static_cast<double>(frame) / 24);
    char32_t& cell = cells[i];
    if (cell == kDot || cell == kBulletOperator) {
      if (pulse > 0.68 && v > 0.28) {
        cell = kBigDot;
      } else if (pulse > 0.3 && v > 0.42) {
        cell = kBullet;
      }
    } else if (cell == kSpace && v > 0.965 - 0.14 * pulse) {
      cell = pulse > 0.68 ? kBigDot : kBullet;
    }
  }
}

// Analysis values from outside: a NaN or infinite one counts as 0.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

struct CometFlight {
  std::int64_t direction = 1;
  bool visible = false;
  double position = 0;
  double intensity = 0;
};

// Where the comet a bass onset launched is; brighter sound flies faster.
CometFlight cometSoundFlight(std::int64_t n, const AudioOnset& onset, double centroid) {
  using std::chrono::nanoseconds;
  constexpr nanoseconds kSlowest = std::chrono::milliseconds(2400);
  constexpr double kFasterByBrightness = 800'000'000;  // nanoseconds at centroid 1
  const double brightness = std::clamp(finiteOrZero(centroid), 0.0, 1.0);
  const nanoseconds flightTime = kSlowest - nanoseconds(static_cast<std::int64_t>(kFasterByBrightness * brightness));
  CometFlight flight;
  flight.visible =
      n > 0 && onset.Region == AudioRegion::bass && onset.Age >= nanoseconds::zero() && onset.Age < flightTime;
  const double position = finiteOrZero(onset.Position);
  flight.direction = position < -0.05 || (std::abs(position) <= 0.05 && onset.ID % 2 == 0) ? -1 : 1;
  const double t = smoothstep(static_cast<double>(onset.Age.count()) / static_cast<double>(flightTime.count()));
  const double travelled = static_cast<double>(std::max<std::int64_t>(n - 1, 0)) * t;
  flight.position = flight.direction > 0 ? travelled : static_cast<double>(n - 1) - travelled;
  flight.intensity = (1 - 0.36 * t) * onset.Strength;
  return flight;
}

void addBassComet(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const auto onset = newestSoundOnset(s, AudioRegion::bass);
  if (!onset) return;
  const CometFlight flight = cometSoundFlight(n, *onset, s.Centroid);
  if (!flight.visible) return;
  const std::int64_t head = std::clamp<std::int64_t>(roundHalfAway(flight.position), 0, n - 1);
  // Louder sound, longer tail: never longer than the strip (so a wild level costs nothing), at
  // least three cells.
  const std::int64_t loudness = std::clamp<std::int64_t>(roundHalfAway(static_cast<double>(n) * s.Level * 0.22), 0, n);
  const std::int64_t length = std::max<std::int64_t>(std::min(loudness + 3, n - 1), 3);
  const bool sparkling = s.Treble > 0.35;
  const std::int64_t sparkEvery = sparkling ? std::max<std::int64_t>(11 - roundHalfAway(s.Treble * 4), 5) : 1;
  // The remainder of column + frame / 5 + ID, summed from residues so that nothing overflows.
  const std::int64_t sparkShift =
      wrapIndex(frame / 5, sparkEvery) + static_cast<std::int64_t>(onset->ID % static_cast<std::uint64_t>(sparkEvery));
  for (std::int64_t k = length; k >= 1; --k) {
    const std::int64_t c = head - flight.direction * k;
    if (c < 0 || c > n - 1) continue;
    char32_t& cell = cells[c];
    if (sparkling && (c + sparkShift) % sparkEvery == 0) {
      cell = kStar;
      continue;
    }
    const double w = (1 - static_cast<double>(k) / static_cast<double>(length + 1)) * flight.intensity;
    if (w > 0.7) {
      cell = kDarkShade;
    } else if (w > 0.42) {
      cell = kMediumShade;
    } else if (w > 0.18) {
      cell = kLightShade;
    } else if (cell == kSpace) {
      cell = kDot;
    }
  }
  cells[head] = kCometGlyph;
}

std::string cometSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (!s.Active) return fitArt(cometArt(n, frame), n);
  RuneStrip cells(n);
  drawPlainComet(cells, frame);
  brightenByBands(cells, s);
  addCometSoundParticles(cells, frame, s);
  addCometSoundPointPulse(cells, frame, soundBeatPulse(s));
  addBassComet(cells, frame, s);
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily comet{"comet", cometArt, cometSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
