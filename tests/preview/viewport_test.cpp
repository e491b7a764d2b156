// SPDX-License-Identifier: MIT
#include "preview/viewport.hpp"

#include <string>

#include <gmock/gmock.h>

namespace quorvex {
namespace {

using ::testing::ElementsAre;

std::string numberedLines(int count) {
  std::string content;
  for (int i = 0; i < count; ++i) {
    if (i > 0) content += '\n';
    content += "line" + std::to_string(i);
  }
  return content;
}

PreviewViewport viewportOf(int lines, std::int64_t height, std::int64_t top = 0) {
  PreviewViewport viewport;
  viewport.setSize(20, height);
  viewport.setContent(numberedLines(lines));
  viewport.scrollDown(top);
  return viewport;
}

TEST(PreviewViewport, ScrollingStaysWithinTheContent) {
  PreviewViewport viewport = viewportOf(10, 4);
  EXPECT_TRUE(viewport.atTop());
  viewport.scrollDown(3);
  EXPECT_EQ(viewport.topOffset(), 3);
  viewport.scrollDown(100);
  EXPECT_EQ(viewport.topOffset(), 6);
  EXPECT_TRUE(viewport.atBottom());
  viewport.scrollUp(2);
  EXPECT_EQ(viewport.topOffset(), 4);
  viewport.scrollUp(100);
  EXPECT_EQ(viewport.topOffset(), 0);
  viewport.gotoBottom();
  EXPECT_EQ(viewport.topOffset(), 6);
  viewport.gotoTop();
  EXPECT_EQ(viewport.topOffset(), 0);
}

TEST(PreviewViewport, ShrinkingContentOrGrowingTheWindowPullsTheOffsetBack) {
  PreviewViewport viewport = viewportOf(10, 4, 6);
  viewport.setContent(numberedLines(7));
  EXPECT_EQ(viewport.topOffset(), 3);
  viewport.setSize(20, 6);
  EXPECT_EQ(viewport.topOffset(), 1);
  viewport.setSize(20, 20);
  EXPECT_EQ(viewport.topOffset(), 0);
}

TEST(PreviewViewport, ScrollPercent) {
  EXPECT_DOUBLE_EQ(viewportOf(10, 4, 0).scrollPercent(), 0.0);
  EXPECT_DOUBLE_EQ(viewportOf(10, 4, 3).scrollPercent(), 0.5);
  EXPECT_DOUBLE_EQ(viewportOf(10, 4, 6).scrollPercent(), 1.0);
  EXPECT_DOUBLE_EQ(viewportOf(3, 4, 0).scrollPercent(), 1.0);  // everything fits
}

TEST(PreviewViewport, ViewShowsExactlyItsHeightCutToItsWidth) {
  PreviewViewport viewport = viewportOf(10, 3, 2);
  EXPECT_EQ(viewport.view(), "line2\nline3\nline4");
  viewport.setContent("one\ntwo");
  EXPECT_EQ(viewport.view(), "one\ntwo\n");
  viewport.setSize(4, 3);
  viewport.setContent("日本語\nabcdef");
  EXPECT_EQ(viewport.view(), "日本\nabcd\n");
}

// A replaced line keeps the line count; a line said to fit is shown as it is, any other is cut,
// and a new width cuts again what was said to fit the old one.
TEST(PreviewViewport, SetLineReplacesOneLine) {
  PreviewViewport viewport;
  viewport.setSize(4, 3);
  viewport.setContent("a\nb\nc");
  viewport.setLine(1, "日本語", false);
  EXPECT_EQ(viewport.view(), "a\n日本\nc");
  viewport.setLine(2, "wxyz", true);
  viewport.setLine(3, "beyond", true);  // no such line: ignored
  viewport.setLine(-1, "before", true);
  EXPECT_EQ(viewport.view(), "a\n日本\nwxyz");
  EXPECT_EQ(viewport.lineCount(), 3);
  viewport.setSize(2, 3);
  EXPECT_EQ(viewport.view(), "a\n日\nwx");
}

// The rows read in place are the rows of the view: lines known to fit as they are, the others
// cut, and blank rows past the end of the content.
TEST(PreviewViewport, ViewRowsAreTheRowsOfTheView) {
  PreviewViewport viewport;
  viewport.setSize(4, 4);
  viewport.setContent("a\nb\nc");
  viewport.setLine(0, "日本語", false);
  viewport.setLine(1, "wxyz", true);
  viewport.setLine(2, "abcdef", false);
  std::vector<std::string_view> rows{"left from before"};
  viewport.viewRows(rows);
  EXPECT_THAT(rows, ElementsAre("left from before", "日本", "wxyz", "abcd", ""));
  viewport.setSize(4, 2);
  viewport.scrollDown(1);
  rows.clear();
  viewport.viewRows(rows);
  EXPECT_THAT(rows, ElementsAre("wxyz", "abcd"));
}

struct KeyCase {
  std::string key;
  std::int64_t from;
  std::int64_t to;
  bool handled = true;
};

class PreviewViewportKeys : public ::testing::TestWithParam<KeyCase> {};

// 40 lines in a window of 10: offsets 0 to 30.
TEST_P(PreviewViewportKeys, MoveLikeAPager) {
  PreviewViewport viewport = viewportOf(40, 10, GetParam().from);
  EXPECT_EQ(viewport.handleKey(GetParam().key), GetParam().handled);
  EXPECT_EQ(viewport.topOffset(), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Keys, PreviewViewportKeys,
                         ::testing::Values(KeyCase{"j", 0, 1}, KeyCase{"down", 30, 30}, KeyCase{"k", 5, 4},
                                           KeyCase{"up", 0, 0}, KeyCase{"space", 0, 10}, KeyCase{"f", 25, 30},
                                           KeyCase{"pgdown", 3, 13}, KeyCase{"b", 12, 2}, KeyCase{"pgup", 4, 0},
                                           KeyCase{"d", 0, 5}, KeyCase{"ctrl+d", 1, 6}, KeyCase{"u", 7, 2},
                                           KeyCase{"ctrl+u", 3, 0}, KeyCase{"x", 7, 7, false},
                                           KeyCase{"enter", 7, 7, false}));

}  // namespace
}  // namespace quorvex
