// SPDX-License-Identifier: MIT
#include "text/terminal_columns.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "text/display_text.hpp"

namespace quorvex {
namespace {

struct ColumnsCase {
  const char* text;
  std::int64_t columns;
};

class TerminalColumns : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(TerminalColumns, CountsCellsAsATerminalDraws) {
  EXPECT_EQ(terminalColumns(GetParam().text), GetParam().columns) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalColumns,
    ::testing::Values(ColumnsCase{"abc", 3}, ColumnsCase{"\u65E5\u672C", 4}, ColumnsCase{"a\tb", 6},
                      ColumnsCase{"e\u0301", 1}, ColumnsCase{"\U0001F310", 2}, ColumnsCase{"\u25C6", 1},
                      ColumnsCase{"", 0}, ColumnsCase{"x\x01\x7F\u0085y", 2},
                      ColumnsCase{"\u303F\u3040", 3},  // U+303F is the one narrow hole in its range
                      ColumnsCase{"a\xFF"
                                  "b",
                                  3},                       // an invalid byte is one U+FFFD
                      ColumnsCase{"\u20DD", 0},             // enclosing mark
                      ColumnsCase{"\u2026\u28FF\u2588", 3}  // ellipsis, braille, block: narrow
                      ));

struct TruncateCase {
  const char* text;
  std::int64_t max;
  const char* withMark;
  const char* withoutMark;
};

class Truncate : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(Truncate, CutsAtCodePointsWithinTheBudget) {
  const auto& c = GetParam();
  EXPECT_EQ(truncateColumns(c.text, c.max), c.withMark);
  EXPECT_EQ(truncateTerminalColumns(c.text, c.max), c.withoutMark);
}

INSTANTIATE_TEST_SUITE_P(Table, Truncate,
                         ::testing::Values(TruncateCase{"terminal", 8, "terminal", "terminal"},
                                           TruncateCase{"terminal", 7, "termin\u2026", "termina"},
                                           TruncateCase{"terminal", 1, "\u2026", "t"},
                                           TruncateCase{"terminal", 0, "", ""}, TruncateCase{"terminal", -4, "", ""},
                                           TruncateCase{"\u65E5\u672C\u8A9E", 4, "\u65E5\u2026", "\u65E5\u672C"},
                                           TruncateCase{"\u65E5\u672C\u8A9E", 5, "\u65E5\u672C\u2026", "\u65E5\u672C"},
                                           TruncateCase{"abc", 2, "a\u2026", "ab"},
                                           // a combining mark stays with the letter it follows
                                           TruncateCase{"e\u0301\u0301xyz", 1, "\u2026", "e\u0301\u0301"},
                                           // an invalid byte is cut like any code point and comes out as U+FFFD
                                           TruncateCase{"\xFF\xFE"
                                                        "abc",
                                                        3, "\uFFFD\uFFFD\u2026", "\uFFFD\uFFFDa"},
                                           // so is each byte of a sequence cut short; U+FFFD itself is kept
                                           TruncateCase{"a\xE2\x96", 2, "a\u2026", "a\uFFFD"},
                                           TruncateCase{"\uFFFDab\xFF", 2, "\uFFFD\u2026", "\uFFFDa"}));

// The cut taken one decoded code point at a time: the cut itself measures whole runs of art at
// once, and must stop exactly where this does.
std::string codePointByCodePointCut(std::string_view text, std::int64_t max) {
  if (max < 1) return "";
  std::size_t pos = 0;
  std::int64_t used = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::int64_t width = runeColumns(decodeUtf8At(text, next));
    if (used + width > max) break;
    used += width;
    pos = next;
  }
  return repairUtf8(text.substr(0, pos));
}

// Texts whose runs of printable ASCII and of three-byte glyphs are broken at every offset by what
// must end such a run: a control, DEL, a tab, a two-byte form, an invalid or cut-short sequence,
// a combining mark, a wide character, a glyph from a block of mixed widths.
std::vector<std::string> runBreakingTexts() {
  const std::vector<std::string> intruders = {"\x1b",   "\x7f",         "\t",           "\u00b7",       "\u0085",
                                              "\xff",   "\xe2\x96",     "\xe0\x80\x80", "\xed\xa0\x80", "\u0301",
                                              "\u65e5", "\u2301\u2329", "\U0001F310"};
  std::vector<std::string> texts;
  for (const std::string& intruder : intruders) {
    for (std::size_t at = 0; at <= 20; ++at) {
      std::string ascii = "abcdefghij klmnopqrst";
      texts.push_back(ascii.insert(at, intruder));
      std::string glyphs;
      for (std::size_t i = 0; i < 12; ++i) glyphs += i == at ? intruder : "\u2592";
      texts.push_back(glyphs + "\u2801 x");
    }
  }
  return texts;
}

TEST(TerminalColumnsCut, StopsWhereACutCodePointByCodePointStops) {
  for (const std::string& text : runBreakingTexts()) {
    const std::int64_t columns = terminalColumns(text);
    for (std::int64_t max = -1; max <= columns + 1; ++max) {
      const std::string expected = codePointByCodePointCut(text, max);
      EXPECT_EQ(truncateTerminalColumns(text, max), expected) << "max " << max << " text " << text;
      std::string shown;
      appendDisplayPrefix(text, max, shown);
      std::string expectedShown;
      appendDisplayText(expected, expectedShown);
      EXPECT_EQ(shown, expectedShown) << "max " << max << " text " << text;
    }
  }
}

}  // namespace
}  // namespace quorvex
