// SPDX-License-Identifier: MIT
#include "preview/screen_rows.hpp"

#include "common/utf8.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {

namespace {

// Splits off the longest head of `text` that fits `width` columns, preferring to break after a
// space; returns the head and leaves the rest (without the breaking spaces) in `text`.
std::string takeRow(std::string_view& text, std::int64_t width) {
  std::int64_t columns = 0;
  std::size_t fitEnd = 0;     // bytes that fit
  std::size_t lastBreak = 0;  // end of the text before the last space that fits
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const char32_t rune = decodeUtf8At(text, next);
    const std::int64_t runeWidth = runeColumns(rune);
    if (columns + runeWidth > width) break;
    if (rune == U' ') lastBreak = pos;
    columns += runeWidth;
    pos = next;
    fitEnd = pos;
  }
  if (fitEnd == text.size()) {
    std::string row(text);
    text = {};
    return row;
  }
  // Break at the last space when the text does not continue right after the fitted part with one.
  std::size_t cut = fitEnd;
  if (text[fitEnd] != ' ' && lastBreak > 0) cut = lastBreak;
  if (cut == 0) {  // not even one code point fits: take one anyway so that the loop ends
    decodeUtf8At(text, cut);
  }
  std::string row(text.substr(0, cut));
  while (!row.empty() && row.back() == ' ') row.pop_back();
  text.remove_prefix(cut);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return row;
}

}  // namespace

std::vector<std::string> screenRows(std::string_view view, std::int64_t width, std::int64_t height) {
  std::vector<std::string> rows;
  if (width <= 0 || height <= 0) return rows;
  std::size_t start = 0;
  while (static_cast<std::int64_t>(rows.size()) < height) {
    const std::size_t end = view.find('\n', start);
    std::string_view line = view.substr(start, end == std::string_view::npos ? end : end - start);
    do {
      rows.push_back(takeRow(line, width));
    } while (!line.empty() && static_cast<std::int64_t>(rows.size()) < height);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return rows;
}

}  // namespace quorvex
