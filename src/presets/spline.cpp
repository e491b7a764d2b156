// SPDX-License-Identifier: MIT
#include "presets/spline.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kSpline = animationName("spline");

constexpr std::array<std::string_view, 4> kNarrowFrames{"⢀⣠⠤", "⠉⠢⣀", "⣀⠔⠉", "⠤⣄⡀"};

// Below this many columns the curve has no room for two segments.
constexpr std::int64_t kFullStripWidth = 12;

constexpr char32_t kBrailleBlank = U'\u2800';
constexpr char32_t kBrailleLast = U'\u28FF';
constexpr char32_t kMiddleDot = U'\u00B7';                                               // ·
constexpr char32_t kDotOperator = U'\u22C5';                                             // ⋅
constexpr std::array<char32_t, 4> kTracers{U'\u25C6', U'\u2726', U'\u25C7', U'\u2727'};  // ◆ ✦ ◇ ✧
constexpr char32_t kSolidTracer = U'\u25C6';                                             // ◆
constexpr char32_t kHollowTracer = U'\u25C7';                                            // ◇

// The bit of dot row r (0 at the top) in the left and the right dot column of a braille cell.
constexpr std::array<std::uint8_t, 4> kLeftDots{0x01, 0x02, 0x04, 0x40};
constexpr std::array<std::uint8_t, 4> kRightDots{0x08, 0x10, 0x20, 0x80};

constexpr std::chrono::nanoseconds kThickeningLife = std::chrono::milliseconds(650);
constexpr std::chrono::nanoseconds kSolidTracerLife = std::chrono::milliseconds(900);

bool isBraille(char32_t glyph) { return glyph >= kBrailleBlank && glyph <= kBrailleLast; }

// The nearest of the four dot rows to a height in [0, 3], halves away from zero, by three
// comparisons: the curve asks this for every dot column.
std::int64_t nearestRow(double height) {
  return static_cast<std::int64_t>(height >= 0.5) + static_cast<std::int64_t>(height >= 1.5) +
         static_cast<std::int64_t>(height >= 2.5);
}

// Every mask shifted by every row count from −3 to 3, worked out at compile time: the sound form
// shifts up to two masks per cell and frame.
constexpr std::array<std::array<std::uint8_t, 7>, 256> kShiftedMasks = [] {
  std::array<std::array<std::uint8_t, 7>, 256> table{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    for (std::int64_t shift = -3; shift <= 3; ++shift) {
      std::uint8_t moved = 0;
      for (const auto& dots : {kLeftDots, kRightDots}) {
        for (std::int64_t r = 0; r < 4; ++r) {
          if ((mask & dots[static_cast<std::size_t>(r)]) != 0) {
            moved |= dots[static_cast<std::size_t>(std::clamp<std::int64_t>(r + shift, 0, 3))];
          }
        }
      }
      table[mask][static_cast<std::size_t>(shift + 3)] = moved;
    }
  }
  return table;
}();

// A grid of 2n dot columns by 4 dot rows over the n cells of a strip, held in the cells themselves
// as blank braille patterns that gather dot bits. Dots outside the grid are dropped.
class BrailleGrid {
 public:
  explicit BrailleGrid(RuneStrip& cells) : cells_(cells), dotColumns_(2 * cells.size()) {}

  void set(std::int64_t x, std::int64_t row) {
    if (x < 0 || x >= dotColumns_ || row < 0 || row > 3) return;
    const auto& bits = x % 2 == 0 ? kLeftDots : kRightDots;
    cells_[x / 2] |= bits[static_cast<std::size_t>(row)];
  }
  // The dot (x, row) and its four neighbours: a control point's mark.
  void setCross(std::int64_t x, std::int64_t row) {
    set(x, row);
    set(x - 1, row);
    set(x + 1, row);
    set(x, row - 1);
    set(x, row + 1);
  }

 private:
  RuneStrip& cells_;
  std::int64_t dotColumns_;
};

// One Bézier segment between dot columns x0 and x1, drawn with its four control points marked.
void drawSplineSegment(BrailleGrid& grid, std::int64_t x0, std::int64_t x1, std::array<double, 4> heights) {
  const auto [p0, p1, p2, p3] = heights;
  const std::int64_t span = x1 - x0;
  for (std::int64_t j = 0; j <= span; ++j) {
    const double m = static_cast<double>(j) / static_cast<double>(std::max<std::int64_t>(span, 1));
    const double q = 1 - m;
    const double y = q * q * q * p0 + 3 * q * q * m * p1 + 3 * q * m * m * p2 + m * m * m * p3;
    const double yc = std::clamp(y, 0.0, 3.0);
    const std::int64_t row = nearestRow(yc);
    const std::int64_t x = x0 + j;
    grid.set(x, row);
    // Between two rows the curve is drawn two dots thick.
    if (yc - static_cast<double>(row) > 0.28) grid.set(x, row + 1);
    if (static_cast<double>(row) - yc > 0.28) grid.set(x, row - 1);
  }
  const std::array<std::int64_t, 4> markColumns{x0, x0 + span / 3, x0 + (2 * span) / 3, x1};
  for (std::size_t k = 0; k < 4; ++k) grid.setCross(markColumns[k], nearestRow(std::clamp(heights[k], 0.0, 3.0)));
}

// The full strip (at least kFullStripWidth columns) into `cells`, which the sound form then
// edits in place.
void drawSpline(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double p = static_cast<double>(phase);
  const std::int64_t segments = std::clamp<std::int64_t>(n / 18, 2, 5);
  const std::int64_t dotColumns = 2 * n;
  const std::int64_t length = std::max<std::int64_t>(dotColumns / segments, 10);

  for (std::int64_t c = 0; c < n; ++c) cells[c] = kBrailleBlank;
  BrailleGrid grid(cells);
  for (std::int64_t i = 0; i < segments; ++i) {
    const std::int64_t x0 = length * i;
    const bool last = i == segments - 1;
    const std::int64_t x1 = !last && length * (i + 1) < dotColumns - 1 ? length * (i + 1) : dotColumns - 1;
    if (x0 >= x1) continue;
    // Each end height follows its own noise sequence: neighbouring segments need not meet.
    const double u = p / static_cast<double>(7 * i + 49);
    const auto stream = static_cast<std::uint64_t>(i);
    drawSplineSegment(grid, x0, x1,
                      {organicNoise(kSpline, 10 + stream, u) * 2.76 + 0.12,
                       signedOrganicNoise(kSpline, 40 + 2 * stream, p / 37) * 2.05 + 1.5,
                       signedOrganicNoise(kSpline, 41 + 2 * stream, p / 43) * 2.05 + 1.5,
                       organicNoise(kSpline, 11 + stream, u) * 2.76 + 0.12});
  }
  for (std::int64_t c = 0; c < n; ++c)
    cells[c] = splineCell(static_cast<std::uint8_t>(cells[c] - kBrailleBlank), c, phase);

  const double w = static_cast<double>(n);
  const double tracer = euclideanRemainder(signedOrganicNoise(kSpline, 90, p / 61) * w * 0.18 + 0.42 * p + 100 * w, w);
  cells[std::clamp<std::int64_t>(saturatingFloor(tracer), 0, n - 1)] =
      kTracers[scaledIndex(kTracers.size(), organicNoise(kSpline, 91, 0.125 * p))];
}

std::string splineArt(std::int64_t width, std::int64_t phase) {
  return plainStrip(width, phase, kFullStripWidth, kNarrowFrames, drawSpline);
}

std::string splineSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (!s.Active) return fitArt(splineArt(n, frame), n);

  RuneStrip cells(n);
  drawPlainStrip(cells, frame, kFullStripWidth, kNarrowFrames, drawSpline);
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::general);
  const bool onsetSeen = onset && onset->Age >= std::chrono::nanoseconds::zero();
  double thickening = 0;
  if (onsetSeen && onset->Age < kThickeningLife) {
    const double age = static_cast<double>(onset->Age.count()) / static_cast<double>(kThickeningLife.count());
    thickening = (1 - smoothstep(age)) * onset->Strength;
  }
  // Centroid and balance come from the meter: anything that is not a finite number counts as 0.
  const double centroid = std::isfinite(s.Centroid) ? s.Centroid : 0.0;
  const double balance = std::isfinite(s.Balance) ? s.Balance : 0.0;
  const double f = static_cast<double>(frame);
  const double denominator = static_cast<double>(std::max<std::int64_t>(n - 1, 1));

  for (std::int64_t i = 0; i < n; ++i) {
    if (!isBraille(cells[i])) continue;
    const auto mask = static_cast<std::uint8_t>(cells[i] - kBrailleBlank);
    const double column = static_cast<double>(i);
    const double b = interpolatedAudioBand(column / denominator * 31, s.Bands);
    const double wave = std::sin(0.19 * column - 0.065 * f + std::numbers::pi * centroid);
    const double amplitude = std::min(2.4, 0.3 + 1.45 * b + 0.35 * s.Level + 0.85 * thickening);
    std::uint8_t moved = shiftSplineBrailleMask(mask, roundHalfAwayWithin(amplitude * wave, 3));
    if (0.55 * thickening + b > 0.52) moved = mask | moved | shiftSplineBrailleMask(mask, wave < 0 ? -1 : 1);
    cells[i] = kBrailleBlank + moved;
  }

  // The tracer drifts right and wraps, offset by the centroid and the balance.
  const double c = std::clamp(centroid, 0.0, 1.0);
  const double pan = std::clamp(balance, -1.0, 1.0);
  const double span = static_cast<double>(n - 1);
  const double w = static_cast<double>(n);
  const double at =
      euclideanRemainder((c - 0.5) * span * 0.22 + span * 0.5 + pan * span * 0.08 + 0.05 * f + 100 * w, w);
  const bool solid = onsetSeen && onset->Strength > 0.68 && onset->Age < kSolidTracerLife;
  cells[std::clamp<std::int64_t>(saturatingFloor(at), 0, n - 1)] = solid ? kSolidTracer : kHollowTracer;
  return cells.encode();
}

}  // namespace

char32_t splineCell(std::uint8_t mask, std::int64_t column, std::int64_t phase) {
  if (mask != 0) return kBrailleBlank + mask;
  if (wrapIndex(column + (phase / 4) % 37, 37) == 0) return kMiddleDot;
  // The second mark drifts the other way; only a zero remainder counts, whatever its sign.
  if (wrapIndex(column - (phase / 5) % 53, 53) != 0) return U' ';
  return kDotOperator;
}

std::uint8_t shiftSplineBrailleMask(std::uint8_t mask, std::int64_t shift) {
  // Beyond three rows every dot already sits on the edge row.
  return kShiftedMasks[mask][static_cast<std::size_t>(std::clamp<std::int64_t>(shift, -3, 3) + 3)];
}

namespace families {
const PresetFamily spline{"spline", splineArt, splineSoundArt, kNarrowFrames, kFullStripWidth};
}  // namespace families

}  // namespace quorvex
