// SPDX-License-Identifier: MIT
#include "text/drawn_columns.hpp"

#include "common/utf8.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {
namespace {

constexpr char32_t kDoubleInvertedBreve = U'\u0361';

bool drawnFromAWiderFallback(char32_t cp) noexcept {
  const bool kannada = cp >= 0x0C80 && cp <= 0x0CFF;
  const bool canadianSyllabics = (cp >= 0x1400 && cp <= 0x167F) || (cp >= 0x18B0 && cp <= 0x18FF);
  return kannada || canadianSyllabics;
}

}  // namespace

int drawnRuneColumns(char32_t cp) noexcept {
  if (cp == kDoubleInvertedBreve) return 1;
  const int columns = runeColumns(cp);
  // Marks that join their letter stay at 0.
  return columns == 1 && drawnFromAWiderFallback(cp) ? 2 : columns;
}

std::int64_t drawnColumns(std::string_view text) noexcept {
  std::int64_t columns = 0;
  for (std::size_t pos = 0; pos < text.size();) columns += drawnRuneColumns(decodeUtf8At(text, pos));
  return columns;
}

std::string truncateDrawnColumns(std::string_view text, std::int64_t max) {
  std::int64_t used = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const int width = drawnRuneColumns(decodeUtf8At(text, next));
    if (used + width > max) break;
    used += width;
    pos = next;
  }
  // Whole code points only; an invalid byte kept in the prefix becomes U+FFFD.
  return repairUtf8(text.substr(0, pos));
}

}  // namespace quorvex
