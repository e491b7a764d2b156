// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/art_strip.hpp"
#include "engine/random.hpp"

namespace quorvex {

// One comet of a frame.
struct cometHead {
  std::int64_t pos;     // the head's column; may lie outside the strip
  std::int64_t dir;     // +1 flies right, -1 flies left; the trail extends the other way
  std::int64_t length;  // head plus trail
  char32_t head;
  OrganicEvent event;    // the event that drives it: its envelope brightens the trail
  std::uint64_t stream;  // the random stream of its layer
};

// Draws the head and the fading trail over `cells`, skipping every cell off the strip; the
// second comet of a frame has a dotted trail.
void drawComet(RuneStrip& cells, const cometHead& comet, bool dottedTrail);

}  // namespace quorvex
