// SPDX-License-Identifier: MIT
#pragma once

#include "engine/art_strip.hpp"
#include "engine/random.hpp"

namespace quorvex {

// One bloom stem, of the event with that index, progress and envelope, drawn over `cells`: it
// grows from a random root toward one side, never past the strip's ends.
void drawBloomStem(RuneStrip& cells, const OrganicEvent& event);

}  // namespace quorvex
