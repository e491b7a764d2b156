// SPDX-License-Identifier: MIT
#include "common/utf8.hpp"

namespace quorvex {

// Converts between UTF-8 and code points. The decoder here takes what the inline decodeUtf8At
// leaves over: two-byte and four-byte forms, the three-byte leads that need extra checks, and
// everything invalid. Counting, validating, decoding and repairing all step through a text with
// decodeUtf8At, so they agree on which bytes are invalid.
char32_t detail::decodeUtf8SlowAt(std::string_view text, std::size_t& pos) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // Only the second byte's range depends on the lead: E0 80 80 would be an overlong zero, and is
  // refused because 80 lies below A0.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only begin overlong forms; they, stray continuation bytes and F5 upwards fall
  // through to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  // A sequence cut off by the end of the text fails at its lead; its remaining bytes are then
  // decoded in their own turn, so a final E2 82 gives two U+FFFD.
  if (pos + length > text.size()) {
    ++pos;
    return kReplacementCharacter;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (next < min || next > max) {
      ++pos;
      return kReplacementCharacter;
    }
    // Each continuation adds six bits: C3 A9 starts with 3 and becomes 3 × 64 + 0x29 = 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  pos += length;
  return value;
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(decodeUtf8At(text, pos));
  return out;
}

std::size_t codePointCount(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) decodeUtf8At(text, pos);
  return count;
}

bool isValidUtf8(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // A text may spell out U+FFFD itself as EF BF BD, which is valid; any other source of it is an
    // invalid byte.
    if (decodeUtf8At(text, pos) == kReplacementCharacter && text.substr(start, 3) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encodeUtf8(std::u32string_view codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t cp : codePoints) appendUtf8(out, cp);
  return out;
}

std::string repairUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  // An invalid byte grows from one byte to three, so the 8 spare bytes cover four of them before
  // the string must grow.
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) appendUtf8(out, decodeUtf8At(text, pos));
  return out;
}

}  // namespace quorvex
