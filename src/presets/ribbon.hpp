// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"

namespace quorvex {

// The ribbon's own shades, lightest first; not the configurable shade ramp, whose first glyph is a
// space and would punch holes in the band.
inline constexpr std::array<char32_t, 5> kRibbonShades{U'\u00B7', U'\u2591', U'\u2592', U'\u2593',
                                                       U'\u2588'};  // · ░ ▒ ▓ █
inline constexpr char32_t kRibbonFacingLeft = U'\u25D0';            // ◐
inline constexpr char32_t kRibbonFacingRight = U'\u25D1';           // ◑
inline constexpr char32_t kRibbonEdgeOn = U'\u25D2';                // ◒

// What every column of one ribbon phase shares: the twist's offset h, its rate k, the shading
// drift w, and the glints' events with where each is centred.
struct RibbonFrame {
  RibbonFrame(std::int64_t n, double phase);
  // The glyph of `column` once the glints are drawn over `glyph`.
  char32_t glinted(double column, char32_t glyph) const;

  double h;
  double k;
  double w;
  OrganicEventList events;
  std::array<double, OrganicEventList::kCapacity> glintCentres{};
};

// The plain strip written as its steps, and as a fast path that draws the same glyphs
// (ribbon_fast.cpp); each also into the cells of a full strip, where the sound form edits it.
std::string ribbonArt(std::int64_t width, std::int64_t phase);
std::string ribbonArtFast(std::int64_t width, std::int64_t phase);
void drawRibbon(RuneStrip& cells, std::int64_t phase);
void drawRibbonFast(RuneStrip& cells, std::int64_t phase);

}  // namespace quorvex
