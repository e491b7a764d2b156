// SPDX-License-Identifier: MIT
#include "preview/viewport.hpp"

#include <algorithm>

#include "text/terminal_columns.hpp"

namespace quorvex {

// Keeps text as separate lines and shows a window of them, as one joined string or as row views.
// Size, content and scrolling changes all end in setTopOffset, which clamps the offset, so the
// scroll methods do no range checks. Each line carries a flag saying it is known to fit the width;
// unflagged lines are cut each time they are shown. A new width or new content clears the flags,
// so setLine has to set them again afterwards.
void PreviewViewport::setSize(std::int64_t width, std::int64_t height) {
  // Compared before width_ is overwritten; a change of height alone keeps the flags.
  if (std::max<std::int64_t>(0, width) != width_) fitsWidth_.assign(lines_.size(), false);
  width_ = std::max<std::int64_t>(0, width);
  height_ = std::max<std::int64_t>(0, height);
  setTopOffset(topOffset_);
}

void PreviewViewport::setContent(std::string_view content) {
  lines_.clear();
  std::size_t start = 0;
  while (true) {
    // Every break starts another line: "a\n" gives "a" and an empty line, and empty content gives
    // one empty line.
    const std::size_t end = content.find('\n', start);
    lines_.emplace_back(content.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  fitsWidth_.assign(lines_.size(), false);
  setTopOffset(topOffset_);
}

void PreviewViewport::setLine(std::int64_t index, std::string_view text, bool fitsWidth) {
  if (index < 0 || index >= lineCount()) return;
  const auto at = static_cast<std::size_t>(index);
  lines_[at].assign(text);  // keeps the line's buffer: a refresh of the same art allocates nothing
  fitsWidth_[at] = fitsWidth;
}

// With 10 lines and a height of 4 the last offset is 6; content shorter than the window gives 0.
std::int64_t PreviewViewport::maxTopOffset() const noexcept { return std::max<std::int64_t>(0, lineCount() - height_); }

void PreviewViewport::setTopOffset(std::int64_t offset) noexcept {
  topOffset_ = std::clamp<std::int64_t>(offset, 0, maxTopOffset());
}

void PreviewViewport::scrollDown(std::int64_t lines) { setTopOffset(topOffset_ + lines); }
void PreviewViewport::scrollUp(std::int64_t lines) { setTopOffset(topOffset_ - lines); }
void PreviewViewport::pageDown() { scrollDown(height_); }
void PreviewViewport::pageUp() { scrollUp(height_); }
// Integer division: a height of 5 moves 2 lines, a height of 1 none.
void PreviewViewport::halfPageDown() { scrollDown(height_ / 2); }
void PreviewViewport::halfPageUp() { scrollUp(height_ / 2); }
void PreviewViewport::gotoTop() { setTopOffset(0); }
void PreviewViewport::gotoBottom() { setTopOffset(maxTopOffset()); }

bool PreviewViewport::handleKey(std::string_view key) {
  if (key == "down" || key == "j") {
    scrollDown(1);
  } else if (key == "up" || key == "k") {
    scrollUp(1);
  } else if (key == "pgdown" || key == "space" || key == "f") {
    pageDown();
  } else if (key == "pgup" || key == "b") {
    pageUp();
  } else if (key == "d" || key == "ctrl+d") {
    halfPageDown();
  } else if (key == "u" || key == "ctrl+u") {
    halfPageUp();
  } else {
    return false;
  }
  return true;
}

double PreviewViewport::scrollPercent() const noexcept {
  const std::int64_t scrollable = lineCount() - height_;
  // Also keeps the division below away from zero.
  if (scrollable <= 0) return 1.0;
  return std::clamp(static_cast<double>(topOffset_) / static_cast<double>(scrollable), 0.0, 1.0);
}

std::string PreviewViewport::view() const {
  std::string out;
  const std::int64_t shown = std::clamp<std::int64_t>(lineCount() - topOffset_, 0, height_);
  // Room for the line breaks, one per row at most.
  std::size_t size = static_cast<std::size_t>(height_);
  for (std::int64_t row = 0; row < shown; ++row) size += lines_[static_cast<std::size_t>(topOffset_ + row)].size();
  out.reserve(size);
  for (std::int64_t row = 0; row < height_; ++row) {
    if (row > 0) out += '\n';
    // Past the content only the break is added, so the row count stays at height_.
    if (row >= shown) continue;
    const auto index = static_cast<std::size_t>(topOffset_ + row);
    if (fitsWidth_[index]) {
      out += lines_[index];
    } else {
      out += truncateTerminalColumns(lines_[index], width_);
    }
  }
  return out;
}

void PreviewViewport::viewRows(std::vector<std::string_view>& rows) const {
  const std::int64_t shown = std::clamp<std::int64_t>(lineCount() - topOffset_, 0, height_);
  // Drops the copies made by the previous call, so views into them end here.
  cutRows_.clear();
  // Growth would relocate the strings, and a short string's characters can live inside the object
  // itself. At most height_ copies are added, so this capacity suffices.
  cutRows_.reserve(static_cast<std::size_t>(height_));  // the views into it must not move
  for (std::int64_t row = 0; row < height_; ++row) {
    if (row >= shown) {
      rows.emplace_back();
      continue;
    }
    const auto index = static_cast<std::size_t>(topOffset_ + row);
    if (fitsWidth_[index] || lines_[index].empty()) {
      rows.emplace_back(lines_[index]);
    } else {
      rows.emplace_back(cutRows_.emplace_back(truncateTerminalColumns(lines_[index], width_)));
    }
  }
}

}  // namespace quorvex
