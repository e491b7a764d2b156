// SPDX-License-Identifier: MIT
#include "text/unicode_text.hpp"

#include <algorithm>
#include <cstdint>

#include <utf8proc.h>

#include "common/utf8.hpp"

namespace quorvex {

// Cleans, folds, trims and quotes text, mostly one code point at a time through decodeUtf8At,
// which moves the position it is given past what it read. titleSafeText sends text through
// dropControlCharacters, repairs it and filters the decoded result. textForMessage copies text
// unchanged until a code point fails isPrintable or a byte is invalid, and then has
// quoteForMessage redo the whole text. trimSpace relies on isUnicodeSpace. No state is kept
// between calls.
std::string dropControlCharacters(std::string_view text) {
  const auto isDropped = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  };
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    // Bytes below 0x80 never occur inside a multi-byte UTF-8 sequence, so a byte test is exact.
    if (!isDropped(c)) kept.push_back(c);
  }
  return kept;
}

std::string titleSafeText(std::string_view text) {
  std::string withoutTabs(text);
  std::ranges::replace(withoutTabs, '\t', ' ');
  // Repair follows the drop so that it judges the bytes as they finally stand: C3 01 A9 loses the
  // 01 and arrives here as C3 A9, a valid é.
  const std::string repaired = repairUtf8(dropControlCharacters(withoutTabs));
  std::string kept;
  kept.reserve(repaired.size());
  std::size_t pos = 0;
  while (pos < repaired.size()) {
    const std::size_t start = pos;
    const char32_t cp = decodeUtf8At(repaired, pos);
    // The values 0x80 to 0x9F are also continuation bytes of ordinary letters (À is C3 80), so a
    // C1 control such as U+0085, stored as C2 85, can be told apart only after decoding.
    if (cp >= 0x80 && cp <= 0x9F) continue;
    kept.append(repaired, start, pos - start);
  }
  return kept;
}

std::string lowerCase(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = decodeUtf8At(text, pos);
    // The mapping is one code point to one, but the byte length may change: the Kelvin sign takes
    // three bytes and its lower case "k" one. The reserved size is therefore just a first guess.
    appendUtf8(lowered, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  }
  return lowered;
}

bool isUnicodeSpace(char32_t cp) noexcept {
  switch (cp) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // U+200A is the last one in; the zero width space U+200B is not white space.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The result is a view into the caller's text, so it must not outlive that text. Blank or empty
// text gives an empty view.
std::string_view trimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!isUnicodeSpace(decodeUtf8At(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  std::size_t pos = begin;
  while (pos < text.size()) {
    const bool space = isUnicodeSpace(decodeUtf8At(text, pos));
    // Decoding runs forward only, so the end is found by remembering where the last non-space
    // stopped. For " a b " begin is 1 and end goes 2, then 4, giving "a b".
    if (!space) end = pos;
  }
  return text.substr(begin, end - begin);
}

namespace {

void appendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Highest digit first, padded with zeros: 0x1B with two digits gives 1 at shift 4 and b at shift
  // 0. Bits above the requested digits are lost, so callers choose a width that fits.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::string textForMessage(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = decodeUtf8At(text, pos);
    // A real U+FFFD in the text takes three bytes, so a replacement character that consumed one
    // byte means a broken byte.
    const bool invalidByte = cp == kReplacementCharacter && pos - start == 1;
    if (invalidByte || !isPrintable(cp)) return quoteForMessage(text);
  }
  return std::string(text);
}

std::string quoteForMessage(std::string_view text) {
  std::string quoted = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = decodeUtf8At(text, pos);
    if (cp == kReplacementCharacter && pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      quoted += "\\x";
      appendHex(quoted, static_cast<unsigned char>(text[start]), 2);
      continue;
    }
    // The quote and the backslash are printable, so they must be escaped before the isPrintable
    // test below. Each continue here moves the outer loop on to the next code point.
    switch (cp) {
      case U'"':
        quoted += "\\\"";
        continue;
      case U'\\':
        quoted += "\\\\";
        continue;
      case U'\a':
        quoted += "\\a";
        continue;
      case U'\b':
        quoted += "\\b";
        continue;
      case U'\f':
        quoted += "\\f";
        continue;
      case U'\n':
        quoted += "\\n";
        continue;
      case U'\r':
        quoted += "\\r";
        continue;
      case U'\t':
        quoted += "\\t";
        continue;
      case U'\v':
        quoted += "\\v";
        continue;
      default:
        break;
    }
    if (isPrintable(cp)) {
      quoted.append(text.substr(start, pos - start));
    } else if (cp < 0x80) {
      quoted += "\\x";
      appendHex(quoted, cp, 2);
    } else if (cp <= 0xFFFF) {
      quoted += "\\u";
      appendHex(quoted, cp, 4);
    } else {
      quoted += "\\U";
      appendHex(quoted, cp, 8);
    }
  }
  quoted.push_back('"');
  return quoted;
}

bool isPrintable(char32_t cp) noexcept {
  // Other space separators, such as U+00A0, fall to the default below and count as unprintable, as
  // do controls, format characters and unassigned code points.
  if (cp == U' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

}  // namespace quorvex
