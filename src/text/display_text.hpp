// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// Appends `text` as it is counted in terminal columns: an invalid byte as U+FFFD, a tab as four
// spaces, and every other control character dropped, so no text can move the cursor or send the
// terminal a command of its own.
void appendDisplayText(std::string_view text, std::string& out);

// Appends the longest prefix of `text` that fits `maxColumns` terminal columns (whole code points,
// nothing when maxColumns < 1) as appendDisplayText writes it: the cut of truncateTerminalColumns
// and the terminal's safety in one pass. The result is valid UTF-8 free of control characters and
// takes exactly the columns the prefix is counted as.
void appendDisplayPrefix(std::string_view text, std::int64_t maxColumns, std::string& out);

}  // namespace quorvex
