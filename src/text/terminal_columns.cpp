// SPDX-License-Identifier: MIT
#include "text/terminal_columns.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

using BmpColumns = std::array<std::uint8_t, 0x10000>;
const BmpColumns& bmpColumns();

bool isControlRune(char32_t rune) noexcept { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); }

// What the first two bytes of a sequence tell about the code point they start, for the code points
// that need nothing but their columns counted: valid, and no control.
enum Opening : std::uint8_t {
  kJudgedAlone,        // anything else: decoded and judged on its own
  kPrintableAscii,     // one byte, one column
  kNarrowTwoByteForm,  // a whole two-byte form of one column
  kNarrowBlock,        // a valid three-byte form if its third byte continues it, in a block of 64 code
                       // points that are all one column wide
  kThreeByteForm,      // the same in a block of mixed widths: its own columns are looked up
};
using Openings = std::array<std::uint8_t, 0x10000>;

// Indexed by the first byte plus 256 times the second. Worked out once from the decoder and the
// column table, so it can never disagree with either.
const Openings& openings() {
  static const Openings table = [] {
    const BmpColumns& bmp = bmpColumns();
    // Whether each block of 64 code points (those that share a three-byte form's first two bytes)
    // is one column throughout.
    std::array<bool, 0x10000 / 64> narrowBlock{};
    for (std::size_t block = 0; block < narrowBlock.size(); ++block) {
      const auto start = bmp.begin() + static_cast<std::ptrdiff_t>(block * 64);
      narrowBlock[block] = std::all_of(start, start + 64, [](std::uint8_t columns) { return columns == 1; });
    }
    Openings kinds{};
    for (unsigned first = 0; first < 0x100; ++first) {
      for (unsigned second = 0; second < 0x100; ++second) {
        // A continuation byte after the two: a three-byte form is then whole exactly when its
        // first two bytes allow it, and a longer form never is.
        const char sequence[] = {static_cast<char>(first), static_cast<char>(second), static_cast<char>(0x80)};
        std::size_t length = 0;
        const char32_t rune = decodeUtf8At(std::string_view(sequence, 3), length);
        const bool invalidByte = rune == kReplacementCharacter && length == 1;
        std::uint8_t kind = kJudgedAlone;
        if (!invalidByte && !isControlRune(rune)) {
          if (length == 3) {
            kind = narrowBlock[rune / 64] ? kNarrowBlock : kThreeByteForm;
          } else if (bmp[rune] == 1) {
            kind = length == 1 ? kPrintableAscii : kNarrowTwoByteForm;
          }
        }
        kinds[first | second << 8] = kind;
      }
    }
    return kinds;
  }();
  return table;
}

// The next four bytes, the first in the lowest 8 bits.
std::uint32_t wordAt(const unsigned char* bytes) noexcept {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

std::uint64_t eightBytesAt(const unsigned char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether every byte of `word` lies in 0x20..0x7E. Subtracting 0x20 from each byte sets the top bit
// of a byte below 0x20, adding 1 that of 0x7F; the borrows and carries between bytes start only at
// bytes that are flagged already.
bool allPrintableAscii(std::uint64_t word) noexcept {
  constexpr std::uint64_t kEach = 0x0101010101010101u;
  return (((word - 0x20 * kEach) | (word + kEach) | word) & (0x80 * kEach)) == 0;
}

// Takes code points while their widths fit `budget`, stopping at the first that does not. Art
// strips are cut with this on every frame, so the code points that need nothing but their columns
// counted (printable ASCII, and the valid two- and three-byte forms that are no control: every
// glyph of the art) are told apart by one look-up of their first two bytes, and the column table
// is read only in the blocks where widths differ. Everything else goes through the decoder.
Prefix prefixWithin(std::string_view text, std::int64_t budget) {
  const BmpColumns& bmp = bmpColumns();
  const Openings& kinds = openings();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // Below this a word of four bytes can be read.
  const std::size_t wordEnd = size >= 4 ? size - 3 : 0;
  std::size_t pos = 0;
  bool valid = true;
  bool displayReady = true;
  std::int64_t room = budget;  // columns left
  while (pos < size) {
    while (room > 0 && pos < wordEnd) {
      const std::uint32_t word = wordAt(bytes + pos);
      const std::uint8_t kind = kinds[word & 0xFFFF];
      // The third byte of a three-byte form must continue it.
      const bool thirdContinues = (word & 0xC00000u) == 0x800000u;
      if (kind == kNarrowBlock && thirdContinues) {
        pos += 3;
        --room;
        continue;
      }
      if (kind == kPrintableAscii) {
        ++pos;
        --room;
        // The rest of a run of printable ASCII (the spaces around a figure) eight bytes a step.
        while (room >= 8 && size - pos >= 8 && allPrintableAscii(eightBytesAt(bytes + pos))) {
          pos += 8;
          room -= 8;
        }
        continue;
      }
      if (kind == kNarrowTwoByteForm) {
        pos += 2;
        --room;
        continue;
      }
      if (kind != kThreeByteForm || !thirdContinues) break;
      const std::int64_t width =
          bmp[(char32_t(word & 0x0F) << 12) | (char32_t((word >> 8) & 0x3F) << 6) | char32_t((word >> 16) & 0x3F)];
      if (width > room) break;
      pos += 3;
      room -= width;
    }
    if (pos >= size) break;
    std::size_t next = pos;
    const char32_t rune = decodeUtf8At(text, next);
    const std::int64_t width = rune < 0x10000 ? bmp[rune] : runeColumns(rune);
    if (width > room) break;
    // An invalid byte decodes alone to U+FFFD; the character itself takes three bytes.
    const bool invalidByte = rune == kReplacementCharacter && next - pos == 1;
    if (invalidByte) valid = false;
    if (invalidByte || isControlRune(rune)) displayReady = false;
    room -= width;
    pos = next;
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
  if (isControlRune(cp)) return 0;
  if (cp < 0x7F) return 1;
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME) return 0;
  return isWideTerminalRune(cp) ? 2 : 1;
}

// The columns of every code point of the Basic Multilingual Plane, worked out once: measuring a
// strip of art then costs a look-up per glyph instead of a walk through utf8proc's tables.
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
