// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// changes here and there would otherwise cost a cursor jump per changed run.
void appendChangedRows(const TerminalRowControls& controls, std::span<const std::string_view> rows,
                       std::vector<std::string>& shown, std::string& out);

// Appends `text` as it is counted in terminal columns: an invalid byte as U+FFFD, a tab as four
// spaces, and every other control character dropped, so no text can move the cursor or send the
// terminal a command of its own.
void appendDisplayText(std::string_view text, std::string& out);

}  // namespace quorvex
