// SPDX-License-Identifier: MIT
#include "presets/square.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kSquare = animationName("square");
constexpr AnimationName kSquareRunner = animationName("square-runner");
constexpr AnimationName kSquareSound = animationName("square_sound");
constexpr AnimationName kSquareSoundDirection = animationName("square_sound_direction");

constexpr std::uint64_t kPhi = 0x9e3779b9;  // the 32-bit golden-ratio constant of the seed helpers
constexpr std::int64_t kCycleLength = 64;

// The segments of the trace, each held as its glyph. While the levels are laid out the cells hold
// only kHigh and kLow; renderSquareLevels then turns the first cell of every new run into its edge.
constexpr char32_t kBlank = U' ';
constexpr char32_t kHigh = U'\u23BA';     // ⎺
constexpr char32_t kFalling = U'\u23A4';  // ⎤
constexpr char32_t kLow = U'\u23BD';      // ⎽
constexpr char32_t kRising = U'\u23A1';   // ⎡

bool isEdge(char32_t segment) { return segment == kRising || segment == kFalling; }

// Sets the next `length` cells from `filled` (stopping at the strip's end) to one level.
void layRun(RuneStrip& cells, std::int64_t& filled, std::int64_t length, bool high) {
  const std::int64_t end = std::min(cells.size(), filled + std::min(length, cells.size()));
  for (; filled < end; ++filled) cells[filled] = high ? kHigh : kLow;
}

// Runs of alternating level with random lengths, scaled per cycle; two neighbouring runs never
// have the same length.
void squareBaseLevels(RuneStrip& cells, std::int64_t cycle) {
  bool high = animationRandom(kSquare, kPhi + 1, cycle) < 0.5;
  const double scale = 0.62 + 0.86 * animationRandom(kSquare, 2 * kPhi + 1, cycle);
  const AnimationStream lengths = animationStream(kSquare, kPhi + 2);
  const AnimationStream nudges = animationStream(kSquare, 2 * kPhi + 2);
  std::int64_t previous = -1;
  std::int64_t filled = 0;
  for (std::uint64_t run = 0; filled < cells.size(); ++run) {
    // The index wraps modulo 2^64 like every seed index, however long the daemon has run.
    const auto index = static_cast<std::int64_t>(512 * static_cast<std::uint64_t>(cycle) + run);
    const double draw = animationRandom(lengths, index);
    const std::int64_t raw = high ? saturatingFloor(13 * draw) + 3 : saturatingFloor(17 * draw) + 4;
    std::int64_t width = roundHalfAway(static_cast<double>(raw) * scale);
    if (width < 3) width = 2;
    if (width == previous) width += saturatingFloor(3 * animationRandom(nudges, index)) + 1;
    layRun(cells, filled, width, high);
    high = !high;
    previous = width;
  }
}

// A pulse of `length` high cells framed by two low cells on each side.
void applySquareRunner(RuneStrip& cells, const SquareRunner& runner) {
  if (!runner.present) return;
  for (std::int64_t i = 0; i < runner.length + 4; ++i) {
    const std::int64_t cell = runner.start + i;
    if (cell >= 0 && cell < cells.size()) cells[cell] = i >= 2 && i < runner.length + 2 ? kHigh : kLow;
  }
}

void renderSquareLevels(RuneStrip& cells) {
  // From the right, so that the cell to the left still holds its level when a cell is compared.
  for (std::int64_t i = cells.size() - 1; i >= 1; --i) {
    if (cells[i] != cells[i - 1]) cells[i] = cells[i] == kHigh ? kRising : kFalling;
  }
}

// Blanks the part of the pattern not yet drawn in.
void revealSquareSegments(RuneStrip& cells, const SquareBuildState& state) {
  const std::int64_t n = cells.size();
  if (state.reveal >= n) return;
  const std::int64_t first = state.fromLeft ? state.reveal : 0;
  const std::int64_t end = state.fromLeft ? n : n - state.reveal;
  for (std::int64_t i = first; i < end; ++i) cells[i] = kBlank;
}

// The strip's text, sized exactly: every segment glyph is three bytes of UTF-8 and a blank one,
// so that a strip of five cells or fewer stays within the string's own buffer.
std::string squareSegmentsArt(const RuneStrip& cells) {
  std::int64_t blanks = 0;
  for (std::int64_t i = 0; i < cells.size(); ++i) blanks += cells[i] == kBlank ? 1 : 0;
  std::string out(static_cast<std::size_t>(3 * cells.size() - 2 * blanks), '\0');
  char* end = out.data();
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    const char32_t segment = cells[i];
    if (segment == kBlank) {
      *end++ = ' ';
      continue;
    }
    *end++ = static_cast<char>(0xE0 | (segment >> 12));
    *end++ = static_cast<char>(0x80 | ((segment >> 6) & 0x3F));
    *end++ = static_cast<char>(0x80 | (segment & 0x3F));
  }
  return out;
}

std::string squareArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  const SquareBuildState state = squareBuildState(n, phase);
  RuneStrip cells(n);
  squareBaseLevels(cells, state.cycle);
  if (state.reveal == n) applySquareRunner(cells, squareRunnerState(n, state.cycle, state.t));
  renderSquareLevels(cells);
  revealSquareSegments(cells, state);
  return squareSegmentsArt(cells);
}

// A square wave whose period follows the bass and whose duty cycle follows the loudness, each run
// jittered by slow noise; the silent defaults stand in while the snapshot is inactive.
void squareSoundLevels(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const double bass = s.Active ? s.Bass : 0.82;
  const double level = s.Active ? s.Level : 0.34;
  const double f = static_cast<double>(frame);
  // Beyond 2^40 cells every run covers any strip; the bound keeps an absurd bass from overflowing.
  constexpr std::int64_t kLongestPeriod = std::int64_t{1} << 40;
  const double sway = signedOrganicNoise(kSquareSound, 1, f / 156);
  const std::int64_t period = std::clamp(roundHalfAway(2.4 * sway + 13 * bass), -kLongestPeriod, kLongestPeriod) + 4;
  const double p = static_cast<double>(std::max<std::int64_t>(period, 3));
  const double duty = std::clamp(0.3 + 0.48 * level, 0.22, 0.78);
  const std::int64_t highRun = std::max<std::int64_t>(roundHalfAway(2 * duty * p), 2);
  const std::int64_t lowRun = std::max<std::int64_t>(roundHalfAway(2 * (1 - duty) * p), 2);

  std::array<AnimationStream, 7> jitterStreams;
  for (std::size_t k = 0; k < jitterStreams.size(); ++k) jitterStreams[k] = animationStream(kSquareSound, k + 10);
  const double drift = f / 181;
  std::int64_t filled = 0;
  for (std::int64_t run = 0; filled < cells.size(); ++run) {
    const bool high = run % 2 == 0;
    const double noise =
        signedOrganicNoise(jitterStreams[static_cast<std::size_t>(run % 7)], 0.17 * static_cast<double>(run) + drift);
    const std::int64_t length = std::max<std::int64_t>((high ? highRun : lowRun) + roundHalfAway(1.4 * noise), 2);
    layRun(cells, filled, length, high);
  }
}

// The distance from the chosen edge at which run number `number` ends: a change of level, or the
// far edge for the last run. Every change of level is an edge segment.
std::int64_t squareSoundRunEnd(const RuneStrip& segments, bool fromLeft, std::uint64_t number) {
  const std::int64_t n = segments.size();
  std::uint64_t seen = 0;
  for (std::int64_t distance = 1; distance < n; ++distance) {
    const std::int64_t cell = fromLeft ? distance : n - distance;
    if (isEdge(segments[cell]) && seen++ == number) return distance;
  }
  return n;
}

// Shows the wave only up to the end of one run counted from an edge, growing to it over the
// reveal time: successive onsets extend the visible part run by run.
void revealSquareSoundBeat(RuneStrip& segments, const AudioOnset& onset) {
  const std::int64_t n = segments.size();
  if (n == 0 || onset.Age < std::chrono::nanoseconds::zero()) return;
  std::uint64_t runs = 1;
  for (std::int64_t j = 1; j < n; ++j) runs += isEdge(segments[j]) ? 1 : 0;
  const std::uint64_t sequence = onset.Sequence != 0 ? onset.Sequence : std::max<std::uint64_t>(onset.ID, 1);
  const std::uint64_t cycle = (sequence - 1) / runs;
  const std::uint64_t index = (sequence - 1) % runs;
  const bool fromLeft = eventRandom(kSquareSoundDirection, 1, 1, static_cast<std::int64_t>(cycle)) < 0.5;
  const std::int64_t start = index == 0 ? 0 : squareSoundRunEnd(segments, fromLeft, index - 1);
  const std::int64_t end = squareSoundRunEnd(segments, fromLeft, index);

  // 160 ms at strength 1, 300 ms at strength 0; any strength gives a duration that fits.
  constexpr std::int64_t kShortestReveal = 160'000'000;
  const std::int64_t scaled = saturatingFloor(std::trunc(140'000'000 * (1 - onset.Strength)));
  const std::int64_t reveal = scaled > std::numeric_limits<std::int64_t>::max() - kShortestReveal
                                  ? std::numeric_limits<std::int64_t>::max()
                                  : scaled + kShortestReveal;
  // Only an age below the reveal time divides by it, so the divisor is positive.
  const std::int64_t age = onset.Age.count();
  const double progress = age < reveal ? smoothstep(static_cast<double>(age) / static_cast<double>(reveal)) : 1.0;
  const std::int64_t visible =
      start + std::max<std::int64_t>(saturatingFloor(std::ceil(progress * static_cast<double>(end - start))), 1);
  if (visible >= n) return;
  const std::int64_t first = fromLeft ? visible : 0;
  const std::int64_t last = fromLeft ? n : n - visible;
  for (std::int64_t i = first; i < last; ++i) segments[i] = kBlank;
}

std::string squareSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n < 1) return {};
  RuneStrip cells(n);
  squareSoundLevels(cells, frame, s);
  renderSquareLevels(cells);
  if (s.Active) {
    if (const auto onset = newestSoundOnset(s, AudioRegion::general)) revealSquareSoundBeat(cells, *onset);
  }
  return squareSegmentsArt(cells);
}

}  // namespace

SquareBuildState squareBuildState(std::int64_t n, std::int64_t phase) {
  SquareBuildState state;
  // Floor division, without forming 64 × cycle (which could leave the range).
  state.t = wrapIndex(phase, kCycleLength);
  state.cycle = phase / kCycleLength - (phase % kCycleLength < 0 ? 1 : 0);
  // Drawn in with an ease over the first 40 steps, complete for the remaining 24.
  const double drawn = smoothstep(std::min(1.0, static_cast<double>(state.t) / 40)) * static_cast<double>(n);
  state.reveal = std::min(n, saturatingFloor(std::ceil(drawn)));
  state.fromLeft = animationRandom(kSquare, kPhi + 8, state.cycle) < 0.5;
  return state;
}

SquareRunner squareRunnerState(std::int64_t n, std::int64_t cycle, std::int64_t t) {
  if (n < 12 || t < 44 || animationRandom(kSquareRunner, kPhi + 1, cycle) >= 0.42) return {};
  const std::int64_t span = saturatingFloor(9 * animationRandom(kSquareRunner, 2 * kPhi + 1, cycle));
  const std::int64_t margin = n / 10;
  const std::int64_t last = n - (span + std::max<std::int64_t>(n / 14, 1) + 8);
  // Slides from the margin towards the right over steps 44 to 63.
  const double p = smoothstep(std::clamp(static_cast<double>(t - 44) / 19, 0.0, 1.0));
  const std::int64_t start = margin + roundHalfAway(static_cast<double>(std::max(last, margin) - margin) * p);
  return {start, span + 4, true};
}

namespace families {
const PresetFamily square{"square", squareArt, squareSoundArt, {}, 1};
}  // namespace families

}  // namespace quorvex
