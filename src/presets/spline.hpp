// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvex {

// The glyph of one spline cell: the braille pattern of its dot mask, or, for a cell without dots,
// a space with a drifting U+00B7 every 37 columns and a U+22C5 every 53.
char32_t splineCell(std::uint8_t mask, std::int64_t column, std::int64_t phase);

// The braille dot mask with every dot moved `shift` rows down (up when negative) within its own
// dot column; dots pushed past the top or bottom row pile up there.
std::uint8_t shiftSplineBrailleMask(std::uint8_t mask, std::int64_t shift);

}  // namespace quorvex
