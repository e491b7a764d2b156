// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point that starts at `pos` and advances `pos` past it. A byte that does not
// start a valid, shortest-form, non-surrogate sequence decodes to exactly one U+FFFD and
// advances by one byte, so each invalid byte stands for one replacement character.
char32_t decodeUtf8At(std::string_view text, std::size_t& pos) noexcept;

std::u32string decodeUtf8(std::string_view text);
std::size_t codePointCount(std::string_view text) noexcept;
bool isValidUtf8(std::string_view text) noexcept;

void appendUtf8(std::string& out, char32_t codePoint);
std::string encodeUtf8(std::u32string_view codePoints);

// The text with each invalid byte replaced by U+FFFD; valid text is returned unchanged.
std::string repairUtf8(std::string_view text);

}  // namespace quorvex
