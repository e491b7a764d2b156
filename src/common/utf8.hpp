// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

namespace detail {
char32_t decodeUtf8SlowAt(std::string_view text, std::size_t& pos) noexcept;
}  // namespace detail

// Whether a three-byte form that needs no check beyond its continuation bytes (leads E1..EC, EE,
// EF: no overlong or surrogate case among them) starts at `pos`. Every glyph of the art is one,
// and every frame measures and writes a screenful of them.
inline bool isPlainThreeByteForm(std::string_view text, std::size_t pos) noexcept {
  if (text.size() - pos < 3) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  // The lead and both continuations tested at once, in one word: a chain of tests byte by byte
  // cost three times as much. Bit k of 0xDFFE is set for the leads 0xE0 + k that need no check
  // beyond the continuations.
  const std::uint32_t form = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16;
  return (form & 0xC0C0F0u) == 0x8080E0u && ((0xDFFEu >> (bytes[0] & 0x0F)) & 1) != 0;
}

// Decodes the code point that starts at `pos` and advances `pos` past it. A byte that does not
// start a valid, shortest-form, non-surrogate sequence decodes to exactly one U+FFFD and
// advances by one byte, so each invalid byte stands for one replacement character.
// Inline for ASCII and for the plain three-byte forms.
inline char32_t decodeUtf8At(std::string_view text, std::size_t& pos) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[pos];
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if (isPlainThreeByteForm(text, pos)) {
    const unsigned char second = bytes[pos + 1];
    const unsigned char third = bytes[pos + 2];
    pos += 3;
    return (char32_t(lead & 0x0F) << 12) | (char32_t(second & 0x3F) << 6) | char32_t(third & 0x3F);
  }
  return detail::decodeUtf8SlowAt(text, pos);
}

std::u32string decodeUtf8(std::string_view text);
std::size_t codePointCount(std::string_view text) noexcept;
bool isValidUtf8(std::string_view text) noexcept;

void appendUtf8(std::string& out, char32_t codePoint);
std::string encodeUtf8(std::u32string_view codePoints);

// The text with each invalid byte replaced by U+FFFD; valid text is returned unchanged.
std::string repairUtf8(std::string_view text);

}  // namespace quorvex
