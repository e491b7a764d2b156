// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// A scrollable window onto lines of text: `height` rows of `width` columns starting at the top
// offset. The offset always stays within the content, so a resize or new content never leaves
// blank rows below the last line when there is more above.
class PreviewViewport {
 public:
  void setSize(std::int64_t width, std::int64_t height);
  void setContent(std::string_view content);
  // Replaces one line of the content (the line count stays). A caller that knows the line fits
  // the current width says so, and the view then copies it without measuring it again.
  void setLine(std::int64_t index, std::string_view text, bool fitsWidth);

  void scrollDown(std::int64_t lines);
  void scrollUp(std::int64_t lines);
  void pageDown();
  void pageUp();
  void halfPageDown();
  void halfPageUp();
  void gotoTop();
  void gotoBottom();

  // The keys a pager answers to on its own: j/k, arrows, space/f/b, d/u and their ctrl forms.
  // Returns whether the key meant something.
  bool handleKey(std::string_view key);

  std::int64_t width() const noexcept { return width_; }
  std::int64_t height() const noexcept { return height_; }
  std::int64_t topOffset() const noexcept { return topOffset_; }
  std::int64_t lineCount() const noexcept { return static_cast<std::int64_t>(lines_.size()); }
  const std::string& line(std::int64_t index) const { return lines_.at(static_cast<std::size_t>(index)); }
  bool atTop() const noexcept { return topOffset_ <= 0; }
  bool atBottom() const noexcept { return topOffset_ >= maxTopOffset(); }
  // 0 at the top, 1 at the bottom; 1 when everything fits.
  double scrollPercent() const noexcept;

  // Exactly `height` rows joined by line breaks, each cut to `width` columns.
  std::string view() const;
  // The same rows, appended to `rows` as views. They stay valid until the next change of the
  // viewport; the lines known to fit are not copied.
  void viewRows(std::vector<std::string_view>& rows) const;

 private:
  std::int64_t maxTopOffset() const noexcept;
  void setTopOffset(std::int64_t offset) noexcept;

  std::vector<std::string> lines_;
  std::vector<bool> fitsWidth_;               // per line: known to fit width_ columns
  mutable std::vector<std::string> cutRows_;  // viewRows' cut copies of the lines not known to fit
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::int64_t topOffset_ = 0;
};

}  // namespace quorvex
