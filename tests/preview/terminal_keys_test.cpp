// SPDX-License-Identifier: MIT
#include "preview/terminal_keys.hpp"

#include <curses.h>
#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Checks the text and the name that a preview key gets from terminal input. Characters and curses
// function-key codes go through separate functions, so each has its own case type and
// parameterized test, but both yield a PreviewKeyMsg. The text is what the key would type, while
// key() is the name it goes by.
struct CharacterCase {
  char32_t character;
  std::string text;
  std::string key;
};

class TerminalCharacterKeys : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(TerminalCharacterKeys, HaveTheirTextAndName) {
  const PreviewKeyMsg key = keyForCharacter(GetParam().character);
  EXPECT_EQ(key.text, GetParam().text);
  EXPECT_EQ(key.key(), GetParam().key);
}

// Control codes map to letters by position: 0x03 is the third, so "ctrl+c", and 0x15 the 21st, so
// "ctrl+u". Tab, enter and escape lie in the same range but keep their own names. Space has text
// yet is named by word, and 0xD800, a surrogate and no valid character, becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(Characters, TerminalCharacterKeys,
                         ::testing::Values(CharacterCase{U'q', "q", "q"}, CharacterCase{U'J', "J", "J"},
                                           CharacterCase{U'\x03', "", "ctrl+c"}, CharacterCase{U'\x04', "", "ctrl+d"},
                                           CharacterCase{U'\x15', "", "ctrl+u"}, CharacterCase{U' ', " ", "space"},
                                           CharacterCase{U'\t', "", "tab"}, CharacterCase{U'\r', "", "enter"},
                                           CharacterCase{U'\x1b', "", "esc"}, CharacterCase{U'\x7f', "", "backspace"},
                                           CharacterCase{U'é', "é", "é"},
                                           CharacterCase{U'\xD800', "\uFFFD", "\uFFFD"}));

struct FunctionKeyCase {
  int code;
  std::string key;
};

class TerminalFunctionKeys : public ::testing::TestWithParam<FunctionKeyCase> {};

TEST_P(TerminalFunctionKeys, HaveTheirName) {
  const PreviewKeyMsg key = keyForFunctionKey(GetParam().code);
  EXPECT_EQ(key.text, "");
  EXPECT_EQ(key.key(), GetParam().key);
}

// KEY_MOUSE stands for the codes without a name of their own: they still give a key, called
// "unknown".
INSTANTIATE_TEST_SUITE_P(FunctionKeys, TerminalFunctionKeys,
                         ::testing::Values(FunctionKeyCase{KEY_UP, "up"}, FunctionKeyCase{KEY_DOWN, "down"},
                                           FunctionKeyCase{KEY_PPAGE, "pgup"}, FunctionKeyCase{KEY_NPAGE, "pgdown"},
                                           FunctionKeyCase{KEY_HOME, "home"}, FunctionKeyCase{KEY_END, "end"},
                                           FunctionKeyCase{KEY_F(5), "f5"}, FunctionKeyCase{KEY_MOUSE, "unknown"}));

}  // namespace
}  // namespace quorvex
