// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/display_text.hpp"

namespace quorvex {

// What a terminal needs to be sent to rewrite one of its rows: the sequence that puts the cursor
// at the start of each row, and the one that erases from the cursor to the end of the line.
struct TerminalRowControls {
  std::vector<std::string> rowStarts;
  std::string eraseLine;
};

// Appends to `out` the bytes that bring every row that differs from `shown` to its text in
// `rows` (rows past the end of `rows` are blank), and records what is now shown. Only the rows
// that `controls` can address are touched. A changed row is erased and written whole: art that
// changes here and there would otherwise cost a cursor jump per changed run. Rows go out through
// appendDisplayText unless the caller vouches that they are display-ready already (as the
// preview model's laid-out rows are).
enum class RowText { untrusted, displayReady };
void appendChangedRows(const TerminalRowControls& controls, std::span<const std::string_view> rows,
                       std::vector<std::string>& shown, std::string& out, RowText text = RowText::untrusted);

}  // namespace quorvex
