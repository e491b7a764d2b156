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
#include "presets/families.hpp"
#include "presets/sound_spans.hpp"
#include "settings/settings.hpp"

namespace quorvex {
namespace {

// Draws a circuit trace with three travelling pulses and lets sound load it with current. The
// plain strip picks one glyph per column by priority: pulses, the flicker beside them, event
// surges, then repeating patterns that shift with the phase. A sound frame decodes that strip into
// cells and changes them in four steps, for the bands, the overall level, the newest bass onset
// and the treble. Each step works on what the one before it left, so their order shapes the
// picture.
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
  // Needs n of at least 1, or the clamp's bounds would cross. On 40 columns, position 45.7 lands
  // on column 5 and −0.5 on column 39. The clamp catches a remainder that rounds up to n itself.
  return std::clamp<std::int64_t>(saturatingFloor(euclideanRemainder(position, n)), 0,
                                  static_cast<std::int64_t>(n) - 1);
}

std::string circuitArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);

  const double w = static_cast<double>(n);
  const double p = static_cast<double>(phase);
  // The phase drives each pulse at its own speed while the noise pushes it back and forth. The 100
  // * w adds whole turns only. With the noise at 0, width 40 and phase 50, p1 is column 5, p2 is
  // 28 (drawn at 11 after mirroring) and p3 is 30.
  const std::int64_t p1 = pulseColumn(signedOrganicNoise(kCircuit, 1, p / 47) * 8 + 0.9 * p + 100 * w, w);
  const std::int64_t p2 = pulseColumn(signedOrganicNoise(kCircuit, 2, p / 63) * 12 + 0.56 * p + 100 * w, w);
  const std::int64_t p3 = pulseColumn(0.38 * w + 0.31 * p + signedOrganicNoise(kCircuit, 3, p / 79) * 15 + 100 * w, w);
  const OrganicEventList events = organicEvents(kCircuit, 4, p, 36, 12, 24);
  std::array<double, OrganicEventList::kCapacity> surgeCentres{};
  // The draw depends on the event's index, not on the phase, so a surge swells and fades in one
  // place.
  for (std::size_t e = 0; e < events.size(); ++e)
    surgeCentres[e] = (w - 1) * eventRandom(kCircuit, 4, 4, events[e].Index);
  const GlyphSet& tiles = glyphs.circuitTiles;

  ArtWriter out(n);
  for (std::int64_t c = 0; c < n; ++c) {
    // The second pulse runs from right to left.
    const std::int64_t m = std::min({std::abs(c - p3), std::abs(c - (n - 1 - p2)), std::abs(c - p1)});
    double surge = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
      const double x = (static_cast<double>(c) - surgeCentres[e]) / 5.5;
      // The strongest surge wins instead of the sum, so overlapping events don't add up. At
      // envelope 1 the value stays above 0.76 up to about 2.8 columns from the centre and above
      // 0.42 up to about 5.1, which gives junctions with double traces on both sides.
      surge = std::max(surge, events[e].Envelope * std::exp(-(x * x)));
    }
    if (m == 0) {
      out.put(kPulse);
    } else if (m < 3) {  // the tiles next to a pulse flicker
      // Each column reads a noise stream of its own, so neighbouring tiles change independently.
      out.put(tiles[scaledIndex(tiles.size(), organicNoise(kCircuit, static_cast<std::uint64_t>(20 + c), p / 9))]);
    } else if (surge > 0.76) {
      out.put(kJunction);
    } else if (surge > 0.42) {
      out.put(kDoubleTrace);
    } else if ((c + phase / 4) % 19 == 0) {
      // This pattern moves one column left every 4 phases, while the next one moves one column
      // right every 3. At phase 12 the junctions fall on columns 16 and 35, the double traces on
      // 4, 17 and 30.
      out.put(kJunction);
    } else if ((c - phase / 3) % 13 == 0) {
      // The left side can be negative here, but a multiple of 13 leaves remainder 0 with either
      // sign, so the test still holds.
      out.put(kDoubleTrace);
    } else if ((phase % 7 + c) % 7 == 0) {  // phase + c, reduced first so that no sum overflows
      out.put(kHeavyDashed);
    } else if ((phase % 4 + c) % 4 != 0) {
      out.put(kTrace);
    } else {
      out.put(kDashedTrace);
    }
  }
  return std::move(out).finish();
}

void addCircuitSoundTraceLoad(RuneStrip& cells, const AudioSnapshot& s) {
  const std::int64_t n = cells.size();
  // At least 1, so that a strip of one column divides 0 by 1 and not by 0. The first column reads
  // band 0 and the last band 31.
  const double lastColumn = static_cast<double>(std::max<std::int64_t>(n - 1, 1));
  for (std::int64_t i = 0; i < n; ++i) {
    char32_t& cell = cells[i];
    const double b = interpolatedAudioBand(static_cast<double>(i) / lastColumn * 31, s.Bands);
    // The highest threshold comes first. At 0.6 a plain trace becomes double, while a junction
    // matches no branch and stays as it is.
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
  // The width limits the reach below 100 columns. At width 100 and a mid level of 0.5 it is 4 + 2
  // = 6.
  const double reach = roundedCount(mid * std::min(8.0, 0.08 * w)) + 2;
  const OffsetRange offsets = offsetsOnStrip(centre, reach, n);
  for (std::int64_t k = offsets.first; k <= offsets.last; ++k) {
    char32_t& cell = cells[centre + k];
    if (k == 0 && s.Bass > 0.42) {
      // The level then narrows that reach: with a reach of 6 and a level of 0.5, only cells up to
      // 3 away change.
      cell = kPulse;
    } else if (reach * s.Level >= static_cast<double>(std::abs(k))) {
      cell = kDoubleTrace;
    }
  }
}

// The defaults describe a current that is not drawn; the other fields count only when visible is
// set.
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
  // The eased age carries the head from one end to the other. On 41 columns, a quarter of the life
  // eases to about 0.16, so d is 6 and a sound on the left has its head at column 34.
  const std::int64_t d = roundHalfAway(static_cast<double>(n - 1) * t);
  // A sound on the left runs its pulse from right to left; the centre and the right, the other way.
  const std::int64_t head = stereoPosition(onset.Position) < 0 ? n - d - 1 : d;
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  const double half = roundedCount(mid * std::min(9.0, 0.1 * static_cast<double>(n))) + 2;
  // An onset of strength 1 fades from 1 to 0.55, so its head loses the pulse glyph, which needs
  // more than 0.62, at about t = 0.84.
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
      // With a half of 5 the limit is 2.75: two cells on each side are double, the outer ones
      // dashed.
      cell = current.half * 0.55 >= static_cast<double>(std::abs(k)) ? kDoubleTrace : kHeavyDashed;
    }
  }
}

void addCircuitSoundSparks(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  if (!(s.Treble >= 0.55)) return;
  const std::int64_t every = soundSpacing(13, s.Treble * 4, 7);
  const std::int64_t step = frame / 6;
  for (std::int64_t i = 8; i < cells.size(); i += 17) {
    // Only columns 8, 25, 42 and so on can spark, so narrower strips show none. If every is 10,
    // column 8 lights at step 2, which is frames 12 to 17.
    if ((i + step) % every == 0) cells[i] = kSpark;
  }
}

void circuitPlainCells(RuneStrip& cells, std::int64_t phase) { fillFitted(cells, circuitArt(cells.size(), phase)); }

// The trace load must read the plain glyphs. Run after the bass current, it would turn that
// current's dashed ends into double traces wherever a band is above 0.52.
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
