// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quorvex {

// Window titles, app ids and process names come from arbitrary clients. Sway cuts a command at
// NUL and treats a line break as a command separator, so C0 controls other than tab, and DEL,
// are dropped before such text is composed into a title format.
std::string dropControlCharacters(std::string_view text);

// Outside text as a title format may hold it: invalid UTF-8 as U+FFFD, C0 controls, DEL and C1
// controls (U+0080 to U+009F) dropped, and a tab turned into a space, since Sway draws a tab or
// a C1 control as a box.
std::string titleSafeText(std::string_view text);

// Simple per-code-point Unicode lower-casing.
std::string lowerCase(std::string_view text);

// True for the Unicode White_Space code points.
bool isUnicodeSpace(char32_t codePoint) noexcept;
// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(char32_t codePoint) noexcept;
// The text without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view text);

// Double-quoted as Go's strconv.Quote does: control and unprintable code points and invalid bytes
// escaped, printable text kept as it is.
std::string quoteForMessage(std::string_view text);

// Outside text (a path, a name, another program's words) in a message: as it is when every code
// point is printable, else quoted as above, so that no message holds a raw line break, escape
// sequence or invalid byte of outside origin.
std::string textForMessage(std::string_view text);

}  // namespace quorvex
