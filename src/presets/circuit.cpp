// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/cell_strip.hpp"
#include "presets/column_noise.hpp"
#include "presets/families.hpp"
#include "presets/sound_spans.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kCircuit = animationName("circuit");
constexpr AnimationName kCircuitSound = animationName("circuit_sound");

constexpr std::array<std::string_view, 4> kNarrowFrames{"╍╾╼", "─╪═", "═●═", "╼╾╍"};

constexpr char32_t kPulse = U'\u25CF';        // ●
constexpr char32_t kJunction = U'\u256A';     // ╪
constexpr char32_t kDoubleTrace = U'\u2550';  // ═
constexpr char32_t kHeavyDashed = U'\u254D';  // ╍
constexpr char32_t kTrace = U'\u2500';        // ─
constexpr char32_t kDashedTrace = U'\u2504';  // ┄
constexpr char32_t kLeftStub = U'\u257E';     // ╾
constexpr char32_t kRightStub = U'\u257C';    // ╼
constexpr char32_t kSpark = U'\u2726';        // ✦

constexpr std::int64_t kFullStripWidth = 8;
constexpr std::chrono::nanoseconds kBassCurrentLife = std::chrono::milliseconds(1800);

// A pulse's column: the position on the circle of n columns, truncated.
std::int64_t pulseColumn(double position, double n) {
  return std::clamp<std::int64_t>(saturatingFloor(euclideanRemainder(position, n)), 0,
                                  static_cast<std::int64_t>(n) - 1);
}

// The full strip of n >= kFullStripWidth columns, glyph by glyph from the left into put(glyph):
// the plain form writes UTF-8, the sound form lays the glyphs straight into its cells.
template <class Put>
void drawCircuitStrip(std::int64_t n, std::int64_t phase, Put&& put) {
  const double w = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  const std::int64_t p1 = pulseColumn(signedOrganicNoise(kCircuit, 1, p / 47) * 8 + 0.9 * p + 100 * w, w);
  const std::int64_t p2 = pulseColumn(signedOrganicNoise(kCircuit, 2, p / 63) * 12 + 0.56 * p + 100 * w, w);
  const std::int64_t p3 = pulseColumn(0.38 * w + 0.31 * p + signedOrganicNoise(kCircuit, 3, p / 79) * 15 + 100 * w, w);
  const std::int64_t leftward = n - 1 - p2;  // the second pulse runs from right to left

  const OrganicEventList events = organicEvents(kCircuit, 4, p, 36, 12, 24);
  // A surge term can only pass 0.42 within one width of its centre (the envelope is at most 1
  // and e^-1 < 0.42), so the others are left out without changing a glyph. A column 6 or more
  // from the centre is never within one width (rounding keeps the offset at 6 / 5.5 or more),
  // so each surge looks only at the columns between the floors of its centre ± 6, one more on
  // the right; the exact test stays.
  struct Surge {
    double centre;
    std::int64_t first;
    std::int64_t last;
  };
  std::array<Surge, OrganicEventList::kCapacity> surges{};
  for (std::size_t e = 0; e < events.size(); ++e) {
    const double centre = (w - 1) * eventRandom(kCircuit, 4, 4, events[e].Index);
    surges[e] = {centre, saturatingFloor(centre - 6), saturatingFloor(centre + 6) + 1};
  }
  const GlyphSet& tiles = glyphs.circuitTiles;
  // The flickering tiles read a stream per column at one position that moves slowly with the
  // phase.
  const ColumnNoise flicker(kCircuit, 20, p / 9);
  // The marching patterns, asked about columns left to right: no division per column. The phase
  // is reduced first, so that no sum with a column overflows.
  ColumnRhythm junctions(phase / 4 % 19, 19);
  ColumnRhythm doubles(-(phase / 3 % 13), 13);
  ColumnRhythm heavyDashes(phase % 7, 7);
  ColumnRhythm plainDashes(phase % 4, 4);

  // The pulses left to right: a column is near one when it is within 2 of the first pulse whose
  // reach it has not yet passed, so most columns skip the distances.
  std::array<std::int64_t, 3> pulses{p3, leftward, p1};
  std::sort(pulses.begin(), pulses.end());
  std::size_t nextPulse = 0;

  for (std::int64_t c = 0; c < n; ++c) {
    while (nextPulse < pulses.size() && c > pulses[nextPulse] + 2) ++nextPulse;
    if (nextPulse < pulses.size() && c >= pulses[nextPulse] - 2) {
      const std::int64_t m = std::min({std::abs(c - p3), std::abs(c - leftward), std::abs(c - p1)});
      if (m == 0) {
        put(kPulse);
        continue;
      }
      if (m < 3) {  // the tiles next to a pulse flicker
        const double level = flicker(c);
        put(tiles[scaledIndex(tiles.size(), level)]);
        continue;
      }
    }
    double surge = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
      if (c < surges[e].first || c > surges[e].last) continue;
      const double offset = (static_cast<double>(c) - surges[e].centre) / 5.5;
      if (offset * offset < 1) surge = std::max(surge, events[e].Envelope * std::exp(-(offset * offset)));
    }
    char32_t glyph;
    if (surge > 0.76) {
      glyph = kJunction;
    } else if (surge > 0.42) {
      glyph = kDoubleTrace;
    } else if (junctions.marks(c)) {
      glyph = kJunction;
    } else if (doubles.marks(c)) {
      glyph = kDoubleTrace;
    } else if (heavyDashes.marks(c)) {
      glyph = kHeavyDashed;
    } else if (!plainDashes.marks(c)) {
      glyph = kTrace;
    } else {
      glyph = kDashedTrace;
    }
    put(glyph);
  }
}

std::string circuitArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);
  ArtWriter out(n);
  drawCircuitStrip(n, phase, [&out](char32_t glyph) { out.put(glyph); });
  return std::move(out).finish();
}

// The plain strip laid into cells without a round trip through UTF-8. A configured tile that is
// no Unicode scalar value is laid in as U+FFFD, the glyph the text would have carried.
void drawCircuitCells(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  if (n < kFullStripWidth) {
    fillFitted(cells, circuitArt(n, phase));
    return;
  }
  std::int64_t c = 0;
  drawCircuitStrip(n, phase, [&cells, &c](char32_t glyph) {
    const bool scalar = glyph <= 0x10FFFF && (glyph < 0xD800 || glyph > 0xDFFF);
    cells[c++] = scalar ? glyph : U'\uFFFD';
  });
}

void addCircuitSoundTraceLoad(RuneStrip& cells, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const double lastColumn = static_cast<double>(std::max<std::int64_t>(n - 1, 1));
  for (std::int64_t i = 0; i < n; ++i) {
    char32_t& cell = cells[i];
    const double b = interpolatedAudioBand(static_cast<double>(i) / lastColumn * 31, s.Bands);
    if (b > 0.7 && (cell == kJunction || cell == kLeftStub || cell == kRightStub)) {
      cell = kPulse;
    } else if (b > 0.52 && (cell == kTrace || cell == kHeavyDashed || cell == kDashedTrace || cell == kDoubleTrace)) {
      cell = kDoubleTrace;
    } else if (b > 0.28 && cell == kTrace) {
      cell = kHeavyDashed;
    }
  }
}

// The steps of a sound frame, in the order the renderer applies them to the strip.
void addCircuitSoundFlow(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  if (!(s.Level >= 0.12)) return;
  const std::int64_t n = cells.size();
  const double w = static_cast<double>(n);
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  // The noise is read at a fixed position: the flow starts at a column of its own each run.
  const std::int64_t centre =
      pulseColumn(organicNoise(kCircuitSound, 3, 0.41) * w + 0.18 * static_cast<double>(frame), w);
  const double reach = roundedCount(mid * std::min(8.0, 0.08 * w)) + 2;
  const OffsetRange offsets = offsetsOnStrip(centre, reach, n);
  for (std::int64_t k = offsets.first; k <= offsets.last; ++k) {
    char32_t& cell = cells[centre + k];
    if (k == 0 && s.Bass > 0.42) {
      cell = kPulse;
    } else if (reach * s.Level >= static_cast<double>(std::abs(k))) {
      cell = kDoubleTrace;
    }
  }
}

struct CircuitSoundCurrent {
  std::int64_t head = 0;
  double half = 0;
  bool visible = false;
  double brightness = 0;
};

CircuitSoundCurrent circuitSoundCurrent(std::int64_t n, const AudioOnset& onset, const AudioSnapshot& s) {
  const std::optional<double> age = onsetLifeFraction(onset.Age, kBassCurrentLife);
  if (onset.Region != AudioRegion::bass || !age || n < 1) return {};
  const double t = smoothstep(*age);
  const std::int64_t d = roundHalfAway(static_cast<double>(n - 1) * t);
  // A sound on the left runs its pulse from right to left; the centre and the right, the other way.
  const std::int64_t head = stereoPosition(onset.Position) < 0 ? n - d - 1 : d;
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  const double half = roundedCount(mid * std::min(9.0, 0.1 * static_cast<double>(n))) + 2;
  return {head, half, true, (1 - 0.45 * t) * onset.Strength};
}

void addCircuitSoundCurrent(RuneStrip& cells, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::bass);
  if (!onset || n == 0) return;
  const CircuitSoundCurrent current = circuitSoundCurrent(n, *onset, s);
  if (!current.visible) return;
  const OffsetRange offsets = offsetsOnStrip(current.head, current.half, n);
  for (std::int64_t k = offsets.first; k <= offsets.last; ++k) {
    char32_t& cell = cells[current.head + k];
    if (k == 0 && current.brightness > 0.62) {
      cell = kPulse;
    } else {
      cell = current.half * 0.55 >= static_cast<double>(std::abs(k)) ? kDoubleTrace : kHeavyDashed;
    }
  }
}

void addCircuitSoundSparks(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  if (!(s.Treble >= 0.55)) return;
  const std::int64_t every = soundSpacing(13, s.Treble * 4, 7);
  const std::int64_t step = frame / 6;
  for (std::int64_t i = 8; i < cells.size(); i += 17) {
    if ((i + step) % every == 0) cells[i] = kSpark;
  }
}

void circuitPlainCells(RuneStrip& cells, std::int64_t phase) { drawCircuitCells(cells, phase); }

std::string circuitSoundOverPlain(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  addCircuitSoundTraceLoad(cells, s);
  addCircuitSoundFlow(cells, frame, s);
  addCircuitSoundCurrent(cells, s);
  addCircuitSoundSparks(cells, frame, s);
  return cells.encode();
}

}  // namespace

namespace families {
const PresetFamily circuit{.name = "circuit",
                           .plain = circuitArt,
                           .sound = soundOverOwnPlainStrip<circuitArt, circuitPlainCells, circuitSoundOverPlain>,
                           .narrowFrames = kNarrowFrames,
                           .plainCells = circuitPlainCells,
                           .soundOverPlain = circuitSoundOverPlain};
}  // namespace families

}  // namespace quorvex
