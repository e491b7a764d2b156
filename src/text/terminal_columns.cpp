// SPDX-License-Identifier: MIT
#include "text/terminal_columns.hpp"

#include <array>
#include <cstdint>

#include <utf8proc.h>

#include "common/utf8.hpp"
#include "text/display_text.hpp"

namespace quorvex {
namespace {

struct WideRange {
  char32_t from, to;
};

constexpr WideRange kWideRanges[] = {
    {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1FAFF}, {0x20000, 0x3FFFD},
};

struct Prefix {
  std::size_t length = 0;    // bytes
  bool valid = true;         // no invalid byte among them
  bool displayReady = true;  // no invalid byte and no control character (tab included) either
};

const std::array<std::uint8_t, 0x10000>& bmpColumns();

// Takes code points while their widths fit `budget`, stopping at the first that does not. Art
// strips are cut with this on every frame: printable ASCII and the plain three-byte forms (every
// glyph of the art) are measured inline, with the position kept in a register, and the table is
// looked up directly.
Prefix prefixWithin(std::string_view text, std::int64_t budget) {
  const auto& bmp = bmpColumns();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  bool valid = true;
  bool displayReady = true;
  std::int64_t used = 0;
  while (pos < text.size()) {
    const unsigned char lead = bytes[pos];
    std::int64_t width = 1;
    std::size_t length = 1;
    bool invalidByte = false;
    bool control = false;
    if (lead >= 0x20 && lead < 0x7F) {
      // printable ASCII: one column, one byte
    } else if (isPlainThreeByteForm(text, pos)) {
      width =
          bmp[(char32_t(lead & 0x0F) << 12) | (char32_t(bytes[pos + 1] & 0x3F) << 6) | char32_t(bytes[pos + 2] & 0x3F)];
      length = 3;
    } else {
      std::size_t next = pos;
      const char32_t rune = decodeUtf8At(text, next);
      width = rune < 0x10000 ? bmp[rune] : runeColumns(rune);
      length = next - pos;
      // An invalid byte decodes alone to U+FFFD; the character itself takes three bytes.
      invalidByte = rune == kReplacementCharacter && length == 1;
      control = rune < 0x20 || (rune >= 0x7F && rune <= 0x9F);
    }
    if (used + width > budget) break;
    used += width;
    pos += length;
    if (invalidByte) valid = false;
    if (invalidByte || control) displayReady = false;
  }
  return Prefix{pos, valid, displayReady};
}

// The cut keeps whole code points; an invalid byte kept in the prefix is written as U+FFFD so
// the result is always valid UTF-8.
std::string validPrefix(std::string_view text, Prefix prefix) {
  const std::string_view kept = text.substr(0, prefix.length);
  return prefix.valid ? std::string(kept) : repairUtf8(kept);
}

int measuredColumns(char32_t cp) noexcept {
  if (cp == U'\t') return 4;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return 0;
  if (cp < 0x7F) return 1;
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME) return 0;
  return isWideTerminalRune(cp) ? 2 : 1;
}

// The columns of every code point of the Basic Multilingual Plane, worked out once: measuring a
// strip of art then costs a look-up per glyph instead of a walk through utf8proc's tables.
using BmpColumns = std::array<std::uint8_t, 0x10000>;
const BmpColumns& bmpColumns() {
  static const BmpColumns table = [] {
    BmpColumns columns{};
    for (char32_t cp = 0; cp < columns.size(); ++cp) columns[cp] = static_cast<std::uint8_t>(measuredColumns(cp));
    return columns;
  }();
  return table;
}

}  // namespace

bool isWideTerminalRune(char32_t cp) noexcept {
  if (cp == 0x303F) return false;
  for (const auto& range : kWideRanges) {
    if (cp >= range.from && cp <= range.to) return true;
  }
  return false;
}

int runeColumns(char32_t cp) noexcept { return cp < 0x10000 ? bmpColumns()[cp] : measuredColumns(cp); }

std::int64_t terminalColumns(std::string_view text) noexcept {
  std::int64_t columns = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {  // printable ASCII, the common case
      ++columns;
      ++pos;
      continue;
    }
    columns += runeColumns(decodeUtf8At(text, pos));
  }
  return columns;
}

std::string truncateColumns(std::string_view text, std::int64_t max) {
  if (max < 1) return "";
  if (terminalColumns(text) <= max) return std::string(text);
  if (max < 2) return "…";
  return validPrefix(text, prefixWithin(text, max - 1)) + "…";
}

std::string truncateTerminalColumns(std::string_view text, std::int64_t max) {
  if (max < 1) return "";
  return validPrefix(text, prefixWithin(text, max));
}

void appendDisplayPrefix(std::string_view text, std::int64_t maxColumns, std::string& out) {
  if (maxColumns < 1) return;
  const Prefix prefix = prefixWithin(text, maxColumns);
  const std::string_view kept = text.substr(0, prefix.length);
  // Art is nearly always printable already: then the measured bytes go out as they are.
  if (prefix.displayReady) {
    out += kept;
  } else {
    appendDisplayText(kept, out);
  }
}

}  // namespace quorvex
