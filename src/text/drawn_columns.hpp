// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// Columns a rune takes in a Sway title bar, which can be more than a terminal gives it. No
// monospace font Debian packages holds Kannada or the Canadian syllabics (smileys' ಠ, ಥ, ᕙ, ᕗ,
// ...), so fontconfig draws them from proportional or Unifont fallbacks 9 to 16 pixels wide; and
// DejaVu Sans Mono, the usual monospace font, gives the combining double inverted breve (U+0361)
// a column of its own. Counting such letters as two columns (the mark as one) keeps a strip that
// holds them inside its tab, at the price of a few pixels where a font draws them narrower.
int drawnRuneColumns(char32_t codePoint) noexcept;
std::int64_t drawnColumns(std::string_view text) noexcept;
// Cut, with no mark, to at most `max` drawn columns.
std::string truncateDrawnColumns(std::string_view text, std::int64_t max);

}  // namespace quorvex
