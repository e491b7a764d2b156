// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "audio/snapshot.hpp"
// Every sound renderer reads the snapshot through these helpers.
#include "audio/sound_response.hpp"
#include "engine/art_strip.hpp"

namespace quorvex {

// (width in terminal columns, animation phase) -> one line of art.
using PlainRenderer = std::string (*)(std::int64_t width, std::int64_t phase);
// (width, display frame, audio snapshot) -> one line of art. The registry passes the current
// calmed snapshot; tests pass their own.
using SoundRenderer = std::string (*)(std::int64_t width, std::int64_t frame, const AudioSnapshot& snapshot);

// Lays a family's plain strip of cells.size() columns at a phase into `cells` (a narrow frame
// padded with spaces).
using PlainCellsDrawer = void (*)(RuneStrip& cells, std::int64_t phase);
// Draws an active snapshot over the plain strip already laid into `plain` (at least one column).
using SoundOverPlain = std::string (*)(RuneStrip& plain, std::int64_t frame, const AudioSnapshot& snapshot);

// One row of the preset catalogue: a family registers `name`, and `name_sound` when it has a
// sound form. Below `fullWidth` columns the plain renderer draws one of `narrowFrames`.
struct PresetFamily {
  std::string_view name;
  PlainRenderer plain;
  SoundRenderer sound;  // nullptr: the family has no sound form
  std::span<const std::string_view> narrowFrames;
  std::int64_t fullWidth = 8;
  // A sound form that decorates its plain strip also gives the two halves of `sound`, so that the
  // dispatcher can hand it the plain strip from the engine's cache (fillPlainStrip); both or
  // neither.
  PlainCellsDrawer plainCells = nullptr;
  SoundOverPlain soundOverPlain = nullptr;
};

}  // namespace quorvex
