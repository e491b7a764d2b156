// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// The rows of a screen of `width` columns and `height` rows that show `view`: one row per line,
// a line too wide for the screen wrapped at spaces (or cut where a word alone is too wide), so
// that a long message stays readable on a narrow terminal. At most `height` rows.
std::vector<std::string> screenRows(std::string_view view, std::int64_t width, std::int64_t height);

}  // namespace quorvex
