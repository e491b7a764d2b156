// SPDX-License-Identifier: MIT
#include "presets/smileys.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "audio/snapshot.hpp"
#include "common/numeric.hpp"
#include "engine/art_strip.hpp"
#include "engine/random.hpp"
#include "presets/families.hpp"

namespace quorvex {
namespace {

constexpr AnimationName kSmileys = animationName("smileys");
constexpr AnimationName kSmileysSound = animationName("smileys_sound");

constexpr std::array<std::string_view, 5> kNarrowFrames{"ಠ_ಠ", ">_<", "^_^", "ʕ•ᴥ", "☞ﾟヮ"};
constexpr std::int64_t kFullStripWidth = 8;

constexpr char32_t kSpace = U' ';
constexpr char32_t kDot = U'\u00B7';        // ·
constexpr char32_t kBullet = U'\u2022';     // •
constexpr char32_t kBigDot = U'\u25CF';     // ●
constexpr char32_t kStar = U'\u2726';       // ✦
constexpr char32_t kOpenStar = U'\u2727';   // ✧
constexpr char32_t kFullStop = U'\uFF61';   // ｡
constexpr char32_t kMiddleDot = U'\uFF65';  // ･
constexpr char32_t kSoundMark = U'\uFF9F';  // ﾟ

// Faces are placed code point by code point: a wide character or a combining mark takes one
// cell like any other glyph, so a strip of faces can be wider or narrower on screen than its
// length. Combining marks are spelt out so that they do not vanish into their base in an editor.
constexpr std::array<std::u32string_view, 85> kFaces{
    U"¯\\_(ツ)_/¯",
    U"¯\\_◉‿◉_/¯",
    U"ʅ(°_°)ʃ",
    U"┐(￣ヘ￣)┌",
    U"┐(´д`)┌",
    U"乁(ツ)ㄏ",
    U"ヽ(~ ～~ )ノ",
    U"ヾ(・ω・*)ノ",
    U"(ノ°∀°)ノ",
    U"(づ｡◕‿‿◕｡)づ",
    U"(づ ◕‿◕ )づ",
    U"(つ≧▽≦)つ",
    U"(っ╹◡╹)っ",
    U"⊂(･ω･*⊂)",
    U"⊂(◉‿◉)つ",
    U"(⊃｡•\u0301‿•\u0300｡)⊃",
    U"(ง'\u0300-'\u0301)ง",
    U"(ง •\u0300_•\u0301)ง",
    U"ᕙ(‾\u0300◡‾\u0301)ᕗ",
    U"(¬‿¬)ง",
    U"ʕ•ᴥ•ʔ",
    U"ʕ ≧ᴥ≦ ʔ",
    U"ʕ •\u0300ω•\u0301ʔ",
    U"ʕ·ᴥ·ʔ",
    U"ʕっ•ᴥ•ʔっ",
    U"(ᵔᴥᵔ)/",
    U"(=^･ω･^=)",
    U"U・ᴥ・U",
    U"▼・ᴥ・▼",
    U"( •_•)>⌐■-■",
    U"(⌐■_■)",
    U"༼ つ ◕_◕ ༽つ",
    U"༼ つ ಥ_ಥ ༽つ",
    U"ಠ_ಠ",
    U"(¬_¬)",
    U"(◣_◢)",
    U"ヽ(ಠ_ಠ)ノ",
    U"(╬ಠ益ಠ)",
    U"(╬ Ò﹏Ó)",
    U"(ﾉ°益°)ﾉ",
    U"(╯°□°)╯︵ ┻━┻",
    U"(ノಠ益ಠ)ノ彡┻━┻",
    U"┬─┬ ノ( ゜-゜ノ)",
    U"ᕕ( ᐛ )ᕗ",
    U"ᕙ(⇀‸↼‶)ᕗ",
    U"┗(＾0＾)┓",
    U"(☞ﾟヮﾟ)☞",
    U"☜(ﾟヮﾟ☜)",
    U"(☞ﾟ∀ﾟ)☞",
    U"(ﾉ◕ヮ◕)ﾉ*:･ﾟ✧",
    U"(ﾉ´ヮ`)ﾉ*: ･ﾟ",
    U"♡\u0489٩(*´︶`*)۶\u0489",
    U"°˖✧◝(⁰▿⁰)◜✧˖°",
    U"٩(◕‿◕｡)۶",
    U"ヽ(•‿•)ノ",
    U"(｡♥‿♥｡)",
    U"(♡˙︶˙♡)",
    U"( ˘ ³˘)♥",
    U"(◕‿◕✿)",
    U"(✿◠‿◠)",
    U"(≧◡≦)",
    U"(＾▽＾)",
    U"(⁄ ⁄•⁄ω⁄•⁄ ⁄)",
    U"(ಥ﹏ಥ)",
    U"(╥﹏╥)",
    U"(;﹏;)",
    U"(｡•\u0301︿•\u0300｡)",
    U"(⋟﹏⋞)",
    U"(>_<)",
    U"(⊙_⊙)",
    U"( ⚆ _ ⚆ )",
    U"(○口○)",
    U"(＠_＠)",
    U"(ʘ‿ʘ)",
    U"(ó_ò)",
    U"(・・?)ゞ",
    U"(´･ω･`)?",
    U"(^_^)",
    U"(^_−)☆",
    U"ｍ(＿ ＿)ｍ",
    U"<(_ _)>",
    U"(っ˘ω˘ς)",
    U"(－ω－) zzZ",
    U"( \u0361° \u035Cʖ \u0361°)",
    U"(¬‿¬)ψ",
};

// A strong beat cheers back with this face (its ヮ is two columns wide on screen).
constexpr std::u32string_view kCheeringFace = U"(ﾉ◕ヮ◕)ﾉ✦";

constexpr std::int64_t kMaxLanes = 4;

void drawSmileysBackground(RuneStrip& cells, double phase) {
  for (std::int64_t c = 0; c < cells.size(); ++c) {
    const double v = organicNoise(kSmileys, static_cast<std::uint64_t>(10 + c), phase * 0.125);
    cells[c] = v > 0.985 ? kOpenStar : v > 0.955 ? kDot : v < 0.025 ? kFullStop : kSpace;
  }
}

// One face sliding across the strip over its event, with its optional marks before and after.
void drawFace(RuneStrip& cells, std::uint64_t stream, const OrganicEvent& event, std::int64_t wobble) {
  const std::int64_t n = cells.size();
  const std::u32string_view face = kFaces[scaledIndex(kFaces.size(), eventRandom(kSmileys, stream, 2, event.Index))];
  const auto f = static_cast<std::int64_t>(face.size());
  const std::int64_t travelled = saturatingFloor(smoothstep(event.Progress) * static_cast<double>(n + 2 * f));
  const bool movingLeft = eventRandom(kSmileys, stream, 3, event.Index) < 0.46;
  // At the event's start the face lies wholly outside one edge, at its end wholly outside the other.
  const std::int64_t start = (movingLeft ? n + f - travelled : travelled - f) + wobble;
  for (std::int64_t q = std::max<std::int64_t>(0, -start); q < f && start + q < n; ++q) {
    cells[start + q] = face[static_cast<std::size_t>(q)];
  }
  if (start > 1 && start < n && eventRandom(kSmileys, stream, 4, event.Index) > 0.42) {
    cells[start - 2] = kFullStop;
    cells[start - 1] = kMiddleDot;
  }
  const std::int64_t end = start + f;
  if (end >= 0 && end + 1 < n && eventRandom(kSmileys, stream, 5, event.Index) > 0.58) {
    cells[end] = kMiddleDot;
    cells[end + 1] = kSoundMark;
  }
}

// The full strip (n >= 8): a sparse field of dots with faces crossing it in up to four lanes.
void drawSmileysStrip(RuneStrip& cells, std::int64_t phase) {
  const double p = static_cast<double>(phase);
  drawSmileysBackground(cells, p);
  const std::int64_t lanes = std::clamp<std::int64_t>(cells.size() / 30, 1, kMaxLanes);
  for (std::int64_t i = 0; i < lanes; ++i) {
    const auto stream = static_cast<std::uint64_t>(i + 1);
    const double lane = static_cast<double>(i);
    // Every face of a lane wobbles alike, by at most two cells.
    const std::int64_t wobble =
        roundHalfAway(signedOrganicNoise(kSmileys, static_cast<std::uint64_t>(21 + i), p / 9) * 2);
    for (const OrganicEvent& event : organicEvents(kSmileys, stream, p + 23 * lane, 61 + 13 * lane, 42, 76)) {
      drawFace(cells, stream, event, wobble);
    }
  }
}

std::string smileysArt(std::int64_t width, std::int64_t phase) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (n < kFullStripWidth) return shortFrame(n, phase, kNarrowFrames);
  RuneStrip cells(n);
  drawSmileysStrip(cells, phase);
  return cells.encode();
}

// The plain picture in `cells`: the narrow frame padded with spaces, or the full strip.
void drawPlainSmileys(RuneStrip& cells, std::int64_t phase) {
  if (cells.size() >= kFullStripWidth) {
    drawSmileysStrip(cells, phase);
  } else {
    cells.assign(shortFrame(cells.size(), phase, kNarrowFrames));
  }
}

// Dots in the gaps between the faces, more of them with a louder level and a fresher beat.
void addSmileysSoundDots(RuneStrip& cells, std::int64_t frame, const AudioSnapshot& s) {
  const double pulse = soundBeatPulse(s);
  const double mid = 0.5 * (s.LowMid + s.HighMid);
  const double threshold = 0.92 - 0.24 * s.Level - 0.34 * pulse;
  // The same glyph for every gap of a frame: the first rule that applies.
  char32_t dot = kDot;
  if (pulse > 0.68) {
    dot = kBigDot;
  } else if (pulse > 0.3) {
    dot = kBullet;
  } else if (s.Treble > 0.48) {
    dot = kStar;
  } else if (s.Bass > mid) {
    dot = kBigDot;
  }
  const double position = static_cast<double>(frame) / 24;
  for (std::int64_t i = 0; i < cells.size(); ++i) {
    if (cells[i] != kSpace) continue;
    if (organicNoise(kSmileysSound, static_cast<std::uint64_t>(i + 100), position) > threshold) cells[i] = dot;
  }
}

bool smileysSoundReaction(const AudioSnapshot& s) {
  const auto onset = newestSoundOnset(s, AudioRegion::general);
  return onset && onset->Strength >= 0.72 && onset->Age >= std::chrono::nanoseconds::zero() &&
         onset->Age < std::chrono::milliseconds(700);
}

// The cheering face at the stereo position of the newest general onset.
void addCheer(RuneStrip& cells, const AudioSnapshot& s) {
  if (!smileysSoundReaction(s)) return;
  const std::int64_t n = cells.size();
  const auto face = static_cast<std::int64_t>(kCheeringFace.size());
  const double position = newestSoundOnset(s, AudioRegion::general)->Position;
  // A NaN or infinite position from outside counts as the centre.
  const double pan = std::isfinite(position) ? position : 0.0;
  const std::int64_t room = std::max<std::int64_t>(n - face, 0);
  const std::int64_t start =
      std::clamp<std::int64_t>(roundHalfAway(static_cast<double>(room) * (0.5 + 0.35 * pan)), 0, room);
  const std::int64_t end = std::min(start + face, n);
  for (std::int64_t c = start; c < end; ++c) cells[c] = kCheeringFace[static_cast<std::size_t>(c - start)];
}

std::string smileysSoundArt(std::int64_t width, std::int64_t frame, const AudioSnapshot& s) {
  const std::int64_t n = artWidth(width);
  if (n == 0) return {};
  if (!s.Active) return fitArt(smileysArt(n, frame), n);
  RuneStrip cells(n);
  drawPlainSmileys(cells, frame);
  addSmileysSoundDots(cells, frame, s);
  addCheer(cells, s);
  return cells.encode();
}

}  // namespace

std::span<const std::u32string_view> smileysFaces() { return kFaces; }

namespace families {
const PresetFamily smileys{"smileys", smileysArt, smileysSoundArt, kNarrowFrames};
}  // namespace families

}  // namespace quorvex
