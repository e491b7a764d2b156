// SPDX-License-Identifier: MIT
#include "preview/terminal_keys.hpp"

#include <curses.h>
#include <fmt/format.h>

#include "common/utf8.hpp"

namespace quorvex {

namespace {

// Turns terminal characters and curses key codes into key messages. Both conversions first match
// keys with fixed names, then compute names or text for the remaining ranges. Keys built here
// carry no text, so PreviewKeyMsg::key() falls back to their name.
PreviewKeyMsg named(std::string name) { return PreviewKeyMsg{"", std::move(name)}; }

}  // namespace

PreviewKeyMsg keyForCharacter(char32_t character) {
  switch (character) {
    case 0:
      return named("ctrl+@");
    case '\t':
      return named("tab");
    case '\r':
    case '\n':
      return named("enter");
    case 0x1b:
      return named("esc");
    case 0x7f:
    case 0x08:
      return named("backspace");
    case ' ':
      return PreviewKeyMsg{" ", "space"};
    default:
      break;
  }
  // Zero, tab, enter, escape and backspace were taken by the switch. Character 3 gives 'a' + 3 -
  // 1, which is 'c', hence "ctrl+c".
  if (character < 0x20) return named(fmt::format("ctrl+{}", static_cast<char>('a' + character - 1)));
  // Surrogates and values past 0x10FFFF have no valid UTF-8 form, so they are replaced before
  // encoding.
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
    character = kReplacementCharacter;
  }
  std::string text;
  appendUtf8(text, character);
  return PreviewKeyMsg{text, text};
}

PreviewKeyMsg keyForFunctionKey(int keyCode) {
  switch (keyCode) {
    case KEY_UP:
      return named("up");
    case KEY_DOWN:
      return named("down");
    case KEY_LEFT:
      return named("left");
    case KEY_RIGHT:
      return named("right");
    case KEY_PPAGE:
      return named("pgup");
    case KEY_NPAGE:
      return named("pgdown");
    case KEY_HOME:
      return named("home");
    case KEY_END:
      return named("end");
    case KEY_IC:
      return named("insert");
    case KEY_DC:
      return named("delete");
    case KEY_BACKSPACE:
      return named("backspace");
    case KEY_ENTER:
      return named("enter");
    case KEY_BTAB:
      return named("shift+tab");
    default:
      break;
  }
  // Curses numbers function keys consecutively from KEY_F0, so one range test covers them and the
  // difference is the key's number: KEY_F(5) becomes "f5".
  if (keyCode >= KEY_F(1) && keyCode <= KEY_F(63)) return named(fmt::format("f{}", keyCode - KEY_F0));
  return named("unknown");
}

}  // namespace quorvex
