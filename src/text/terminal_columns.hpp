// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// Display width as a monospaced terminal counts it, from a fixed table that depends on neither
// the locale nor the terminal: tab 4, controls and combining marks 0, wide East Asian and
// pictograph ranges 2, everything else 1. Invalid bytes count as one U+FFFD each.
bool isWideTerminalRune(char32_t codePoint) noexcept;
int runeColumns(char32_t codePoint) noexcept;
std::int64_t terminalColumns(std::string_view text) noexcept;
inline std::int64_t textColumns(std::string_view text) noexcept { return terminalColumns(text); }

// Cut to at most `max` columns; a cut text ends in "…".
std::string truncateColumns(std::string_view text, std::int64_t max);
// Cut to at most `max` columns with no mark.
std::string truncateTerminalColumns(std::string_view text, std::int64_t max);

}  // namespace quorvex
