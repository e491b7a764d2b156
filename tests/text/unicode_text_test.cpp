// SPDX-License-Identifier: MIT
#include "text/unicode_text.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Checks the functions that make outside text fit for commands, titles and messages, each with its
// own rule for controls: dropped except for tabs, dropped with tabs turned into spaces, or escaped
// inside quotes. The last tests cover case, trimming and quoting.
TEST(UnicodeText, DropsControlsThatCouldSplitOrCutACommand) {
  struct Case {
    std::string in, out;
  };
  // The explicit length keeps the text after the NUL. Only the escape byte goes, so "[31m" stays
  // as plain text.
  const Case cases[] = {
      {std::string("a\0b", 3), "ab"},
      {"line\nbreak\r\n", "linebreak"},
      {"tab\tkept", "tab\tkept"},
      {"del\x7f"
       "bell\a esc\x1b[31m",
       "delbell esc[31m"},
      {"caf\xc3\xa9 \xe2\x80\xa2 \xf0\x9f\x8c\x90", "caf\xc3\xa9 \xe2\x80\xa2 \xf0\x9f\x8c\x90"},
  };
  for (const auto& c : cases) EXPECT_EQ(dropControlCharacters(c.in), c.out);
}

TEST(UnicodeText, TitleTextDropsEveryControlAndDrawsTabsAsSpaces) {
  struct Case {
    std::string in, out;
  };
  // U+0085 is encoded as the bytes C2 85 and vanishes whole, while either byte alone is invalid
  // and becomes U+FFFD.
  const Case cases[] = {
      {std::string("a\0b\nc\x7f", 7), "abc"},
      {"tab\there", "tab here"},
      {"next line \u0085, csi \u009b31m, c1 edge \u0080\u009f", "next line , csi 31m, c1 edge "},
      {"invalid \xc2 and \x85 bytes", "invalid \ufffd and \ufffd bytes"},  // not C1: broken bytes show
      {"caf\u00e9 \u00a0nbsp \u00a0 \u2022 \U0001F310", "caf\u00e9 \u00a0nbsp \u00a0 \u2022 \U0001F310"},
  };
  for (const auto& c : cases) EXPECT_EQ(titleSafeText(c.in), c.out) << c.in;
}

TEST(UnicodeText, OutsideTextInAMessageIsQuotedOnlyWhenItHoldsWhatIsNotPrintable) {
  struct Case {
    std::string in, out;
  };
  // Printable quotes alone do not cause quoting. The "bad\xff" literal is split because the hex
  // escape would otherwise take in the "b" of "byte".
  const Case cases[] = {
      {"/home/u/.config/quorvex/config.toml", "/home/u/.config/quorvex/config.toml"},
      {"caf\u00e9 \"quoted\" \u2022", "caf\u00e9 \"quoted\" \u2022"},
      {"line\nbreak", "\"line\\nbreak\""},
      {"esc\x1b[2Jclear", "\"esc\\x1b[2Jclear\""},
      {"c1\u009b31m", "\"c1\\u009b31m\""},
      {"bad\xff" "byte", "\"bad\\xffbyte\""},
      {"tab\there", "\"tab\\there\""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(textForMessage(c.in), c.out) << c.in;
}

// The last sigma becomes σ, not the word-final ς: letters are lowered without regard to their
// place.
TEST(UnicodeText, LowerCasesAndTrimsUnicode) {
  EXPECT_EQ(lowerCase("ÄBC Straße ΣΑΣ"), "äbc straße σασ");
  EXPECT_EQ(trimSpace("\u00a0\t x y \u3000\u2028"), "x y");
  EXPECT_EQ(trimSpace(" \n "), "");
}

TEST(UnicodeText, QuotesLikeGo) {
  EXPECT_EQ(quoteForMessage("a\"b\\c\n\x01\x7f\xff é\u0085"), "\"a\\\"b\\\\c\\n\\x01\\x7f\\xff é\\u0085\"");
}

}  // namespace
}  // namespace quorvex
