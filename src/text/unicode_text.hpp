// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quorvex {

// Window titles, app ids and process names come from arbitrary clients. Sway cuts a command at
// NUL and treats a line break as a command separator, so C0 controls other than tab, and DEL,
// are dropped before such text is composed into a title format.
std::string dropControlCharacters(std::string_view text);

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

}  // namespace quorvex
