// SPDX-License-Identifier: MIT
#include "text/display_text.hpp"

#include "common/utf8.hpp"

namespace quorvex {

namespace {

constexpr bool isControl(char32_t rune) noexcept { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); }

}  // namespace

void appendDisplayText(std::string_view text, std::string& out) {
  std::size_t plainStart = 0;  // start of the run of bytes that go out as they are
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {  // printable ASCII, most of every row
      ++pos;
      continue;
    }
    // A valid three-byte form is never a control: skipped without decoding (art is made of them).
    if (isPlainThreeByteForm(text, pos)) {
      pos += 3;
      continue;
    }
    const std::size_t start = pos;
    const char32_t rune = decodeUtf8At(text, pos);
    const bool invalidByte = rune == kReplacementCharacter && pos == start + 1;
    if (!isControl(rune) && !invalidByte) continue;
    out.append(text.substr(plainStart, start - plainStart));
    plainStart = pos;
    if (invalidByte) {
      appendUtf8(out, kReplacementCharacter);
    } else if (rune == U'\t') {
      out.append(4, ' ');
    }
  }
  out.append(text.substr(plainStart));
}

}  // namespace quorvex
