// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "audio/snapshot.hpp"
// Every sound renderer reads the snapshot through these helpers.
#include "audio/sound_response.hpp"

namespace quorvex {

// (width in terminal columns, animation phase) -> one line of art.
using PlainRenderer = std::string (*)(std::int64_t width, std::int64_t phase);
// (width, display frame, audio snapshot) -> one line of art. The registry passes the current
// calmed snapshot; tests pass their own.
using SoundRenderer = std::string (*)(std::int64_t width, std::int64_t frame, const AudioSnapshot& snapshot);

// One row of the preset catalogue: a family registers `name`, and `name_sound` when it has a
// sound form. Below `fullWidth` columns the plain renderer draws one of `narrowFrames`.
struct PresetFamily {
  std::string_view name;
  PlainRenderer plain;
  SoundRenderer sound;  // nullptr: the family has no sound form
  std::span<const std::string_view> narrowFrames;
  std::int64_t fullWidth = 8;
};

}  // namespace quorvex
