// SPDX-License-Identifier: MIT
#include "text/unicode_text.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(UnicodeText, DropsControlsThatCouldSplitOrCutACommand) {
  struct Case {
    std::string in, out;
  };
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
