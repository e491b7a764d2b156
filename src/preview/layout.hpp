// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvex {

struct PreviewLayout {
  std::int64_t width = 0;         // terminal columns
  std::int64_t height = 0;        // terminal rows
  std::int64_t labelColumns = 0;  // the widest preset name, in terminal columns
  std::int64_t artColumns = 0;    // the width every renderer is asked for
};

// Fails when there is nothing to show or the terminal is too small for a name and some art;
// the preview shows the error's text until a resize makes room.
Result<PreviewLayout> calculatePreviewLayout(const std::vector<std::string>& names, std::int64_t width,
                                             std::int64_t height);

// The start of a preset's line: its name, padding to the widest name and the two-space gap.
std::string previewLabel(const std::string& name, const PreviewLayout& layout);

// One line per preset (its label and its art at the motion phase of the tick counter `phase`),
// with an empty line between consecutive presets.
std::vector<std::string> previewLines(const std::vector<std::string>& names, const PreviewLayout& layout,
                                      std::int64_t phase);

}  // namespace quorvex
