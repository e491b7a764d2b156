// SPDX-License-Identifier: MIT
#pragma once

#include "preview/messages.hpp"

namespace quorvex {

// The key press for a character read from the terminal in raw mode: control characters become
// "ctrl+<letter>", "tab", "enter", "esc" or "backspace"; a space types " " and is named "space";
// every other character types itself.
PreviewKeyMsg keyForCharacter(char32_t character);

// The key press for one of curses' function-key codes (KEY_UP, KEY_NPAGE, ...); it types nothing.
PreviewKeyMsg keyForFunctionKey(int keyCode);

}  // namespace quorvex
