// SPDX-License-Identifier: MIT
#include "preview/row_updates.hpp"

#include <gmock/gmock.h>

#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

struct DisplayCase {
  std::string title;
  std::string text;
  std::string shown;
};

class DisplayText : public ::testing::TestWithParam<DisplayCase> {};

// What reaches the terminal is the text, minus anything that would act instead of show, and it
// takes exactly the columns the text was cut to.
TEST_P(DisplayText, ShowsOnlyWhatTakesColumns) {
  std::string out = "kept:";
  appendDisplayText(GetParam().text, out);
  std::string expected = "kept:";
  expected += GetParam().shown;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(terminalColumns(GetParam().shown), terminalColumns(GetParam().text));
}

// The cut and the cleaning in one pass give what the cut followed by the cleaning gives, at
// every width up to and past the text's own.
TEST_P(DisplayText, PrefixIsTheCleanedCut) {
  const std::int64_t columns = terminalColumns(GetParam().text);
  for (std::int64_t budget = -1; budget <= columns + 1; ++budget) {
    std::string prefix = "kept:";
    appendDisplayPrefix(GetParam().text, budget, prefix);
    std::string expected = "kept:";
    appendDisplayText(truncateTerminalColumns(GetParam().text, budget), expected);
    EXPECT_EQ(prefix, expected) << "budget " << budget;
    EXPECT_LE(terminalColumns(prefix) - 5, std::max<std::int64_t>(budget, 0)) << "budget " << budget;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayText,
    ::testing::Values(DisplayCase{"PlainTextAsItIs", "loom   ▒▓█ ☺ 日本", "loom   ▒▓█ ☺ 日本"},
                      DisplayCase{"EscapeSequenceLosesItsEscape", "a\x1b[2Jb\x1b]0;owned\x07", "a[2Jb]0;owned"},
                      DisplayCase{"C1ControlsAreDropped", "a\u009b2J\u0085b", "a2Jb"},
                      DisplayCase{"LineAndCursorControlsAreDropped", "a\r\n\bb\x7f\x01", "ab"},
                      DisplayCase{"TabIsFourSpaces", "a\tb", "a    b"},
                      DisplayCase{"InvalidBytesShowAsReplacements",
                                  "a\xff\xe2\x96"
                                  "b",
                                  "a\uFFFD\uFFFD\uFFFDb"},
                      DisplayCase{"EncodedSurrogateIsInvalid", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
                      DisplayCase{"OverlongFormIsInvalid", "\xe0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
                      DisplayCase{"ThreeByteFormCutShort", "\xe2\x96", "\uFFFD\uFFFD"}, DisplayCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.title; });

const TerminalRowControls kControls{{"<0>", "<1>", "<2>"}, "<el>"};

std::string changes(std::span<const std::string_view> rows, std::vector<std::string>& shown) {
  std::string out;
  appendChangedRows(kControls, rows, shown, out);
  return out;
}

TEST(ChangedRows, OnlyRowsThatDifferAreErasedAndWritten) {
  std::vector<std::string> shown;
  const std::vector<std::string_view> first{"ab", "", "cd"};
  EXPECT_EQ(changes(first, shown), "<0><el>ab<2><el>cd");  // a blank screen needs no erase for row 1
  EXPECT_THAT(shown, ::testing::ElementsAre("ab", "", "cd"));

  EXPECT_EQ(changes(first, shown), "");

  const std::vector<std::string_view> second{"ab", "x"};  // row 2 is past the rows: blank
  EXPECT_EQ(changes(second, shown), "<1><el>x<2><el>");
  EXPECT_THAT(shown, ::testing::ElementsAre("ab", "x", ""));
}

TEST(ChangedRows, RowsBeyondTheScreenAreLeftOut) {
  std::vector<std::string> shown{"a", "b", "c", "stale"};
  const std::vector<std::string_view> rows{"a", "b", "c", "d", "e"};
  EXPECT_EQ(changes(rows, shown), "");
  EXPECT_EQ(shown.size(), 3u);
}

TEST(ChangedRows, DisplayReadyRowsGoOutAsTheyAre) {
  std::vector<std::string> shown{"", "", ""};
  const std::vector<std::string_view> rows{"a\tb ▒"};
  std::string out;
  appendChangedRows(kControls, rows, shown, out, RowText::displayReady);
  EXPECT_EQ(out, "<0><el>a\tb ▒");  // the caller vouched for the text: not cleaned again
}

TEST(ChangedRows, TextIsWrittenAsShownButRecordedAsGiven) {
  std::vector<std::string> shown{"", "", ""};
  const std::vector<std::string_view> rows{"a\x1b[Hb"};
  EXPECT_EQ(changes(rows, shown), "<0><el>a[Hb");
  // The same text next frame is the same row: nothing to write.
  EXPECT_EQ(changes(rows, shown), "");
}

}  // namespace
}  // namespace quorvex
