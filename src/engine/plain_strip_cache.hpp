// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/art_strip.hpp"
#include "engine/preset_family.hpp"

namespace quorvex {

// Which configuration art is drawn under. Applying a configuration bumps it, so that a strip
// drawn from the glyph sets and settings before is known to be stale.
std::uint64_t configurationRevision() noexcept;
void bumpConfigurationRevision() noexcept;

// Lays `family`'s plain strip of cells.size() columns at `phase` into `cells`, the way
// family.plainCells does, from the engine's one cache of plain strips when it holds that strip.
// The motion phase moves every few frames while the audio moves at every frame, so a sound form
// that decorates its plain strip would otherwise draw the same plain strip again at nearly every
// frame. A strip is known by its family, width, phase, the configuration revision and the
// animation seed (which only tests change after start-up). Neither a hit nor a miss allocates;
// a strip wider than RuneStrip's inline store is drawn every time.
void fillPlainStrip(const PresetFamily& family, RuneStrip& cells, std::int64_t phase);

}  // namespace quorvex
