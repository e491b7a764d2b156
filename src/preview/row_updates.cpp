// SPDX-License-Identifier: MIT
#include "preview/row_updates.hpp"

#include "text/display_text.hpp"

namespace quorvex {

// Compares each addressable row with the text last recorded for it and emits a cursor move, an
// erase and the new text only on a difference. The raw row is recorded, before any display
// conversion, so later comparisons match like with like.
void appendChangedRows(const TerminalRowControls& controls, std::span<const std::string_view> rows,
                       std::vector<std::string>& shown, std::string& out, RowText text) {
  shown.resize(controls.rowStarts.size());
  for (std::size_t y = 0; y < controls.rowStarts.size(); ++y) {
    const std::string_view row = y < rows.size() ? rows[y] : std::string_view();
    if (row == shown[y]) continue;
    out += controls.rowStarts[y];
    out += controls.eraseLine;
    if (text == RowText::displayReady) {
      out += row;
    } else {
      appendDisplayText(row, out);
    }
    shown[y].assign(row);
  }
}

}  // namespace quorvex
