// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/numeric.hpp"

namespace quorvex {

// max(0, min(width, settings.max_art_columns)).
std::int64_t artWidth(std::int64_t width);

// The index into a glyph set of `count` entries for a value in [0, 1) scaled by the set's size.
inline std::size_t scaledIndex(std::size_t count, double unit) noexcept {
  return static_cast<std::size_t>(saturatingFloor(static_cast<double>(count) * unit)) % count;
}

// The first n code points, or the text padded with spaces to n.
std::u32string fitRunes(std::u32string_view runes, std::int64_t n);
// The same for UTF-8 text, appended to `out` without a temporary: renderers and the cross-fade use
// this on the frame path.
void appendFittedUtf8(std::string& out, std::string_view text, std::int64_t n);

// The art fitted to n code points in its own buffer: a strip that is already n code points long,
// or short enough to pad within its capacity, costs no further allocation. A sound preset's
// silent form uses it to pass on its plain sibling's strip.
std::string fitArt(std::string art, std::int64_t n);

// The narrow form of a preset: at most min(width, 3) code points of one of `frames`, chosen by the
// phase with a slow sway and a per-run start. `frames` must not be empty.
std::string shortFrame(std::int64_t width, std::int64_t phase, std::span<const std::string_view> frames);

// Writes a strip of at most n code points straight into its output string, which is sized once
// for 4 UTF-8 bytes a glyph: the output is a renderer's only allocation, and no per-byte capacity
// checks run on the frame path. Callers write at most n code points.
class ArtWriter {
 public:
  explicit ArtWriter(std::int64_t n) {
    // Sized without being filled: finish() keeps only bytes that were written.
    out_.resize_and_overwrite(n > 0 ? static_cast<std::size_t>(n) * 4 : 0,
                              [](char*, std::size_t size) { return size; });
    end_ = out_.data();
  }

  // The bytes are gathered in one word and stored at once, all four of them: before the k-th
  // code point at most 4k bytes are written, so four bytes are always free, and the next code
  // point overwrites whatever lies past this one's last byte.
  void put(char32_t cp) noexcept {
    // ASCII first: the spaces that fill most strips need no validity check.
    if (cp < 0x80) {
      *end_++ = static_cast<char>(cp);
      return;
    }
    put(encodeNonAscii(cp));
  }

  // A code point's UTF-8 bytes gathered in one word, the first byte in the lowest 8 bits: a
  // caller that writes the same glyph many times over encodes it once.
  struct Word {
    std::uint32_t bytes;
    std::size_t length;
  };
  static Word encode(char32_t cp) noexcept {
    if (cp < 0x80) {
      auto bytes = static_cast<std::uint32_t>(cp);
      if constexpr (std::endian::native == std::endian::big) bytes = std::byteswap(bytes);
      return {bytes, 1};
    }
    return encodeNonAscii(cp);
  }
  void put(Word word) noexcept {
    // The store may alias anything, this writer included: the position is taken before it and
    // set after it, never read back in between.
    char* const at = end_;
    std::memcpy(at, &word.bytes, sizeof word.bytes);
    end_ = at + word.length;
  }
  // The bytes of one already valid code point.
  void putEncoded(std::string_view bytes) noexcept {
    for (const char byte : bytes) *end_++ = byte;
  }
  std::string finish() && {
    out_.resize(static_cast<std::size_t>(end_ - out_.data()));
    return std::move(out_);
  }

 private:
  static Word encodeNonAscii(char32_t cp) noexcept {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = U'\uFFFD';
    std::uint32_t bytes;
    std::size_t length;
    if (cp < 0x800) {
      bytes = (0xC0 | (cp >> 6)) | (0x80 | (cp & 0x3F)) << 8;
      length = 2;
    } else if (cp < 0x10000) {
      bytes = (0xE0 | (cp >> 12)) | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16;
      length = 3;
    } else {
      bytes = (0xF0 | (cp >> 18)) | (0x80 | ((cp >> 12) & 0x3F)) << 8 | (0x80 | ((cp >> 6) & 0x3F)) << 16 |
              (0x80 | (cp & 0x3F)) << 24;
      length = 4;
    }
    if constexpr (std::endian::native == std::endian::big) bytes = std::byteswap(bytes);
    return {bytes, length};
  }

  std::string out_;
  char* end_;
};

// A strip of exactly n code points for renderers that write columns out of order (mirrored halves,
// overlays). Up to kInlineCapacity columns live inside the object, so no heap is touched at the
// widths a title can have.
class RuneStrip {
 public:
  static constexpr std::size_t kInlineCapacity = 256;
  explicit RuneStrip(std::int64_t n, char32_t fill = U' ');
  // The code points of `art`, cut or padded with spaces to n: a sound form's start from its plain
  // sibling's strip.
  RuneStrip(std::int64_t n, std::string_view art);
  RuneStrip(const RuneStrip&) = delete;
  RuneStrip& operator=(const RuneStrip&) = delete;

  // The code points of UTF-8 `text` from column 0, cut at the strip's width; columns beyond the
  // text keep what they held. A sound preset starts from its plain sibling's strip this way.
  void assign(std::string_view text) noexcept;

  std::int64_t size() const noexcept { return size_; }
  char32_t& operator[](std::int64_t column) noexcept { return data_[column]; }
  char32_t operator[](std::int64_t column) const noexcept { return data_[column]; }
  std::string encode() const;

 private:
  std::int64_t size_;
  std::array<char32_t, kInlineCapacity> inline_;
  std::unique_ptr<char32_t[]> heap_;
  char32_t* data_;
};

// A family's plain strip: "" at width 0, below `fullWidth` columns the narrow frame, else the full
// strip that draw(cells, phase) writes into n cells.
template <class Draw>
std::string plainStrip(std::int64_t width, std::int64_t phase, std::int64_t fullWidth,
                       std::span<const std::string_view> frames, Draw draw) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < fullWidth) return shortFrame(n, phase, frames);
  RuneStrip cells(n);
  draw(cells, phase);
  return cells.encode();
}

// The same picture in `cells` (at least one column), a narrow frame padded with spaces: where a
// sound form starts before the music edits it, without a round trip through text.
template <class Draw>
void drawPlainStrip(RuneStrip& cells, std::int64_t phase, std::int64_t fullWidth,
                    std::span<const std::string_view> frames, Draw draw) {
  if (cells.size() < fullWidth) {
    for (std::int64_t c = 0; c < cells.size(); ++c) cells[c] = U' ';
    cells.assign(shortFrame(cells.size(), phase, frames));
  } else {
    draw(cells, phase);
  }
}

}  // namespace quorvex
