// SPDX-License-Identifier: MIT
#include "engine/art_strip.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "common/utf8.hpp"
#include "engine/random.hpp"
#include "settings/settings.hpp"

namespace quorvex {

std::int64_t artWidth(std::int64_t width) { return std::max<std::int64_t>(0, std::min(width, settings.maxArtColumns)); }

std::u32string fitRunes(std::u32string_view runes, std::int64_t n) {
  if (n <= 0) return {};
  std::u32string out(runes.substr(0, static_cast<std::size_t>(n)));
  out.resize(static_cast<std::size_t>(n), U' ');
  return out;
}

void appendFittedUtf8(std::string& out, std::string_view text, std::int64_t n) {
  if (n <= 0) return;
  // One growth for the whole strip, of exactly its size, so that a strip short enough for the
  // string's own buffer needs no heap at all.
  std::size_t bytes = 0;
  std::int64_t kept = 0;
  for (std::size_t scan = 0; kept < n && scan < text.size(); ++kept) {
    const std::size_t start = scan;
    const char32_t codePoint = decodeUtf8At(text, scan);
    bytes += codePoint == kReplacementCharacter && scan - start == 1 ? 3 : scan - start;
  }
  out.reserve(out.size() + bytes + static_cast<std::size_t>(n - kept));
  std::size_t pos = 0;
  std::int64_t written = 0;
  while (written < n && pos < text.size()) {
    appendUtf8(out, decodeUtf8At(text, pos));
    ++written;
  }
  if (written < n) out.append(static_cast<std::size_t>(n - written), ' ');
}

std::string fitArt(std::string art, std::int64_t n) {
  if (n <= 0) return {};
  if (!isValidUtf8(art)) {
    std::string repaired;
    appendFittedUtf8(repaired, art, n);
    return repaired;
  }
  std::size_t pos = 0;
  std::int64_t kept = 0;
  for (; kept < n && pos < art.size(); ++kept) decodeUtf8At(art, pos);
  art.resize(pos);
  art.append(static_cast<std::size_t>(n - kept), ' ');
  return art;
}

std::string shortFrame(std::int64_t width, std::int64_t phase, std::span<const std::string_view> frames) {
  if (width <= 0 || frames.empty()) return {};
  // The key is "short:" followed by the first frame; hashing on from the prefix spares building it.
  static constexpr std::uint64_t kPrefixHash = animationNameHash("short:");
  const AnimationName key{continueNameHash(kPrefixHash, frames.front())};
  const auto count = static_cast<std::int64_t>(frames.size());
  const double drift = organicNoise(key, 1, static_cast<double>(phase) / 17.0);
  const std::int64_t offset = roundHalfAway((2 * drift - 1) * static_cast<double>(count) * 1.6);
  const std::int64_t start = saturatingFloor(static_cast<double>(count) * animationRandom(key, 2, 0));
  // Reducing the phase first keeps the sum far from overflow; the residue is the same.
  const std::int64_t index = wrapIndex(phase % count + offset + start, count);
  const std::string_view frame = frames[static_cast<std::size_t>(index)];
  std::string out;
  std::size_t pos = 0;
  for (std::int64_t taken = 0; taken < std::min<std::int64_t>(width, 3) && pos < frame.size(); ++taken) {
    appendUtf8(out, decodeUtf8At(frame, pos));
  }
  return out;
}

RuneStrip::RuneStrip(std::int64_t n, char32_t fill) : size_(std::max<std::int64_t>(n, 0)) {
  if (static_cast<std::size_t>(size_) <= kInlineCapacity) {
    data_ = inline_.data();
  } else {
    heap_ = std::make_unique<char32_t[]>(static_cast<std::size_t>(size_));
    data_ = heap_.get();
  }
  // Four cells a store: at -O2 std::fill_n stays a loop of single cells, and every renderer that
  // draws into a strip starts here.
  std::array<char32_t, 4> quad;
  quad.fill(fill);
  std::int64_t c = 0;
  for (; c + 4 <= size_; c += 4) std::memcpy(data_ + c, quad.data(), sizeof quad);
  for (; c < size_; ++c) data_[c] = fill;
}

void RuneStrip::assign(std::string_view text) noexcept {
  std::size_t pos = 0;
  for (std::int64_t c = 0; c < size_ && pos < text.size(); ++c) data_[c] = decodeUtf8At(text, pos);
}

RuneStrip::RuneStrip(std::int64_t n, std::string_view art) : RuneStrip(n) { assign(art); }

namespace {

// The UTF-8 of every code point below U+4000 (the letters of every alphabet, the symbols, box
// drawing, blocks and braille that art is drawn with, the CJK punctuation and kana), each in one
// word as ArtWriter stores it, with the length in the byte stored last: no form this short fills
// that byte, and the next glyph overwrites it.
using EncodedGlyphs = std::array<std::uint32_t, 0x4000>;
// A power of two, so that four cells are known to lie in the table when their bits, ORed, do.
static_assert(std::has_single_bit(std::tuple_size_v<EncodedGlyphs>));
constexpr int kLengthShift = std::endian::native == std::endian::little ? 24 : 0;

const EncodedGlyphs& encodedGlyphs() {
  static const EncodedGlyphs table = [] {
    EncodedGlyphs words{};
    for (char32_t cp = 0; cp < words.size(); ++cp) {
      const ArtWriter::Word word = ArtWriter::encode(cp);
      words[cp] = word.bytes | static_cast<std::uint32_t>(word.length) << kLengthShift;
    }
    return words;
  }();
  return table;
}

}  // namespace

std::string RuneStrip::encode() const {
  ArtWriter out(size_);
  // Locals: the writer's stores may alias this strip, which would make every cell re-read its
  // size and data pointer.
  const char32_t* const cells = data_;
  const std::int64_t n = size_;
  const EncodedGlyphs& glyphs = encodedGlyphs();
  // Every cell the same way, a load from the table and a store, with no test of its kind: strips
  // change glyph every few cells, so telling repeats apart cost more than it saved.
  const auto putFromTable = [&](char32_t cp) {
    const std::uint32_t word = glyphs[cp];
    out.put(ArtWriter::Word{word, (word >> kLengthShift) & 0xFF});
  };
  const auto put = [&](char32_t cp) {
    if (cp < glyphs.size()) {
      putFromTable(cp);
    } else {
      out.put(ArtWriter::encode(cp));
    }
  };
  std::int64_t c = 0;
  for (; c + 4 <= n; c += 4) {
    const char32_t first = cells[c], second = cells[c + 1], third = cells[c + 2], fourth = cells[c + 3];
    if ((first | second | third | fourth) < glyphs.size()) [[likely]] {
      putFromTable(first);
      putFromTable(second);
      putFromTable(third);
      putFromTable(fourth);
    } else {
      // Read again rather than kept: keeping the four for this rare branch cost a copy of each on
      // the common one.
      for (std::int64_t k = c; k < c + 4; ++k) put(cells[k]);
    }
  }
  for (; c < n; ++c) put(cells[c]);
  return std::move(out).finish();
}

}  // namespace quorvex
