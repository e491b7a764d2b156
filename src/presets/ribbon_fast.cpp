// SPDX-License-Identifier: MIT
// ribbon's plain strip from enclosures of its sines: the same glyphs as ribbonArt, for a fraction
// of its cost.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/art_strip.hpp"
#include "engine/bounds.hpp"
#include "engine/random.hpp"
#include "presets/ribbon.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kRibbon = animationName("ribbon");
constexpr std::uint64_t kShimmerStreams = 9;

// Which half disc an edge-on stretch shows. Kept out of line: beside the sine of the same angle
// the compiler would fuse both into one sincos for every column, where only these few need it.
[[gnu::noinline]] char32_t edgeOnGlyph(double g) { return std::cos(g) >= 0 ? kRibbonFacingLeft : kRibbonFacingRight; }

// How a column of the band faces the viewer, from the sine of its twist angle.
enum class Facing { halfDisc, edgeOn, shaded };

Facing facingOf(double twist) {
  const double across = std::abs(twist);
  return across < 0.105 ? Facing::halfDisc : across < 0.2 ? Facing::edgeOn : Facing::shaded;
}

// The shade level of a facing column: rises with the twist's sine and both shading waves.
double shadeLevel(double twist, double waveA, double waveC) {
  return 0.08 + (0.42 * waveA + twist + 1.42) * 0.66 / 2.84 + (1 + waveC) * 0.2 * 0.5;
}

// The glyph of one column before glints, for its twist angle g, the shading-wave angles and the
// library's sines of them.
char32_t ribbonGlyph(double g, Facing facing, double twist, double argA, double argC) {
  if (facing == Facing::halfDisc) return edgeOnGlyph(g);
  if (facing == Facing::edgeOn) return kRibbonEdgeOn;
  return rampPick(kRibbonShades, shadeLevel(twist, std::sin(argA), std::sin(argC)));
}

// The same glyph, mostly without the library's sines: an enclosure of each sine decides the
// facing (|sine| is monotone on either side of 0, and both ends near 0 agree) and the shade (the
// level rises with every sine, so equal shades at both ends hold for everything between). Only
// when a threshold falls inside the enclosures, about once in 10^6 columns, are the sines needed.
// The walks carry the enclosures of the shading waves, whose angles advance evenly along the strip.
char32_t ribbonGlyph(double g, double argA, double argC, const SineEnclosureWalk& waveA,
                     const SineEnclosureWalk& waveC) {
  const SineEnclosure twist = sineEnclosure(g);
  const Facing facing = facingOf(twist.low);
  if (facing != facingOf(twist.high)) {
    const double exact = std::sin(g);
    return ribbonGlyph(g, facingOf(exact), exact, argA, argC);
  }
  if (facing != Facing::shaded) return ribbonGlyph(g, facing, 0, argA, argC);
  const SineEnclosure a = waveA.at(argA);
  const SineEnclosure c = waveC.at(argC);
  return kRibbonShades[chooseWithin(
      shadeLevel(twist.low, a.low, c.low), shadeLevel(twist.high, a.high, c.high),
      [](double level) { return rampStep(kRibbonShades.size(), level); },
      [&] { return shadeLevel(std::sin(g), std::sin(argA), std::sin(argC)); })];
}

}  // namespace

void drawRibbonFast(RuneStrip& cells, std::int64_t phase) {
  const std::int64_t n = cells.size();
  const double p = static_cast<double>(phase);
  const RibbonFrame ribbon(n, p);
  const double h = ribbon.h;
  const double k = ribbon.k;
  const double w = ribbon.w;
  // Nine interleaved noise streams; each meets its next column 0.108 further on, so it mostly
  // stays within one lattice cell from column to column.
  std::array<OrganicNoiseWalk, kShimmerStreams> shimmer{};
  for (std::uint64_t s = 0; s < kShimmerStreams; ++s) shimmer[s] = OrganicNoiseWalk(animationStream(kRibbon, 10 + s));

  const auto angleA = [&](double l) { return 0.47 * l - 0.61 * h; };
  const auto angleC = [&](double l) { return 1.83 * l - 0.41 * h + 0.8 * w; };
  SineEnclosureWalk waveA(angleA(0), 0.47 * k);
  SineEnclosureWalk waveC(angleC(0), 1.83 * k);

  for (std::int64_t c = 0; c < n; ++c) {
    const double column = static_cast<double>(c);
    const double l = k * column;
    const double g =
        h + l + 0.55 * (2 * shimmer[static_cast<std::size_t>(c) % kShimmerStreams](0.012 * column + p / 83) - 1);
    cells[c] = ribbon.glinted(column, ribbonGlyph(g, angleA(l), angleC(l), waveA, waveC));
    waveA.advance();
    waveC.advance();
  }
}

}  // namespace quorvex
