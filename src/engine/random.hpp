// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/error.hpp"
#include "common/expected.hpp"
#include "common/numeric.hpp"

namespace quorvex {

// Every random choice of a preset is a hash of (name, stream, index) mixed with this per-run seed,
// never a stateful generator, so any frame can be drawn in any order. Written once at start (see
// registerBuiltinPresets); tests set it to fix the pictures.
extern std::uint64_t animationSeed;

// Reads up to `buffer.size()` bytes; 0 means the source is exhausted.
using SeedByteReader = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

// The seed from 8 little-endian bytes of `reader`; when they cannot all be read, or are all zero,
// a mix of the process id and the wall-clock time (nanoseconds since the epoch) instead.
std::uint64_t animationSeedFrom(const SeedByteReader& reader, std::int64_t unixNanos, std::int64_t pid);
// A new seed from the kernel's random source, the wall clock and the process id.
std::uint64_t freshAnimationSeed();

// The SplitMix64 finaliser, with the generator's increment applied first.
constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
  std::uint64_t z = x + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;

// FNV-1a over `bytes`, continuing from `hash`; hashing "ab" equals hashing "b" after "a".
constexpr std::uint64_t continueNameHash(std::uint64_t hash, std::string_view bytes) noexcept {
  for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
  return hash;
}
constexpr std::uint64_t animationNameHash(std::string_view name) noexcept {
  return continueNameHash(kFnvOffsetBasis, name);
}

// A preset name whose hash is worked out once (at compile time for the built-ins), so that the
// per-column draws of a renderer do not re-hash the name. Every operation below accepts either.
struct AnimationName {
  std::uint64_t hash;
};
constexpr AnimationName animationName(std::string_view name) noexcept { return {animationNameHash(name)}; }

// One random sequence of a preset: the name, the seed and the stream folded into one key. A
// renderer that draws many indices of one stream in a frame makes the key once; it must not be
// kept across a change of animationSeed.
struct AnimationStream {
  std::uint64_t key;
};
// The part of a stream's key that depends on the stream number alone: a renderer that opens many
// streams in every frame may work these out once (at compile time, say) and fold in the rest.
constexpr std::uint64_t mixedStreamNumber(std::uint64_t stream) noexcept {
  return mix64(stream * 0xd6e8feb86659fd93ULL);
}
inline AnimationStream animationStreamOfMixedNumber(AnimationName name, std::uint64_t mixedStream) noexcept {
  return {name.hash ^ animationSeed ^ mixedStream};
}
inline AnimationStream animationStream(AnimationName name, std::uint64_t stream) noexcept {
  return animationStreamOfMixedNumber(name, mixedStreamNumber(stream));
}

// A value in [0, 1) for (name, stream, index): the top 53 bits of the mixed key, so it never
// reaches 1. The index enters mixed (mix64 of its two's complement), which a caller drawing one
// index from many streams can work out once.
inline double animationRandomOfMixedIndex(AnimationStream stream, std::uint64_t mixedIndex) noexcept {
  const std::uint64_t top53 = mix64(stream.key ^ mixedIndex) >> 11;
  return static_cast<double>(top53) * 0x1p-53;
}
inline double animationRandom(AnimationStream stream, std::int64_t index) noexcept {
  return animationRandomOfMixedIndex(stream, mix64(static_cast<std::uint64_t>(index)));
}
inline double animationRandom(AnimationName name, std::uint64_t stream, std::int64_t index) noexcept {
  return animationRandom(animationStream(name, stream), index);
}
inline double animationRandom(std::string_view name, std::uint64_t stream, std::int64_t index) noexcept {
  return animationRandom(animationName(name), stream, index);
}

// A per-event property: the stream shifted by salt × 0x9e3779b9 (the 32-bit constant).
inline double eventRandom(AnimationName name, std::uint64_t stream, std::uint64_t salt, std::int64_t index) noexcept {
  return animationRandom(name, stream + salt * 0x9e3779b9ULL, index);
}
inline double eventRandom(std::string_view name, std::uint64_t stream, std::uint64_t salt,
                          std::int64_t index) noexcept {
  return eventRandom(animationName(name), stream, salt, index);
}

// Value noise in [0, 1] with a quintic fade: equal to animationRandom at whole positions, smooth
// in between. Inline, so that a renderer that reads one position for many streams (a stream per
// column) has the lattice cell and the fade worked out once, by the compiler.
inline double organicNoise(AnimationStream stream, double position) noexcept {
  const std::int64_t i = saturatingFloor(position);
  // Beyond the int64 range the floor saturates; keeping t in [0, 1] keeps the noise in range.
  const double t = std::clamp(position - static_cast<double>(i), 0.0, 1.0);
  const double a = animationRandom(stream, i);
  // Index arithmetic wraps like the stream's, so i + 1 never overflows.
  const double b = animationRandom(stream, static_cast<std::int64_t>(static_cast<std::uint64_t>(i) + 1));
  return a + (b - a) * (t * t * t) * (t * (6 * t - 15) + 10);
}
inline double organicNoise(AnimationName name, std::uint64_t stream, double position) noexcept {
  return organicNoise(animationStream(name, stream), position);
}
inline double organicNoise(std::string_view name, std::uint64_t stream, double position) noexcept {
  return organicNoise(animationName(name), stream, position);
}
inline double signedOrganicNoise(AnimationStream stream, double position) noexcept {
  return 2 * organicNoise(stream, position) - 1;
}
inline double signedOrganicNoise(AnimationName name, std::uint64_t stream, double position) noexcept {
  return 2 * organicNoise(name, stream, position) - 1;
}
inline double signedOrganicNoise(std::string_view name, std::uint64_t stream, double position) noexcept {
  return signedOrganicNoise(animationName(name), stream, position);
}

struct OrganicEvent {
  std::int64_t Index = 0;
  double Progress = 0;  // 0 to below 1
  double Envelope = 0;  // sin(π × Progress)
};

// The events live at a time: at most four, in ascending Index order, held without allocating.
class OrganicEventList {
 public:
  static constexpr std::size_t kCapacity = 4;
  void push(const OrganicEvent& event) noexcept { events_[size_++] = event; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const OrganicEvent& operator[](std::size_t i) const noexcept { return events_[i]; }
  const OrganicEvent* begin() const noexcept { return events_.data(); }
  const OrganicEvent* end() const noexcept { return events_.data() + size_; }

 private:
  std::array<OrganicEvent, kCapacity> events_{};
  std::size_t size_ = 0;
};

// Overlapping events that start about every `spacing` time units and last between the two
// durations; none when spacing ≤ 0, minimum ≤ 0 or minimum > maximum.
OrganicEventList organicEvents(AnimationName name, std::uint64_t stream, double time, double spacing,
                               double minimumDuration, double maximumDuration) noexcept;
inline OrganicEventList organicEvents(std::string_view name, std::uint64_t stream, double time, double spacing,
                                      double minimumDuration, double maximumDuration) noexcept {
  return organicEvents(animationName(name), stream, time, spacing, minimumDuration, maximumDuration);
}

// The classic sine hash in [0, 1); independent of the seed, so it looks alike in every run.
double pseudoRandom(std::int64_t column, std::int64_t row, double offset) noexcept;

// |a − b| on a circle of `period` (plain |a − b| when period ≤ 0); no reduction modulo the period.
// Inline: renderers take several per column.
inline double wrappedDistance(double a, double b, double period) noexcept {
  const double d = std::abs(a - b);
  if (period <= 0) return d;
  return std::min(d, period - d);
}

// The step of a ramp of count equal intervals (count > 0) that a level in [0, 1] (clamped) falls
// in. It never falls as the level rises, so a renderer that knows a level only within bounds may
// take the step both bounds agree on; comparing glyphs instead would be fooled by a ramp that
// repeats a glyph.
inline std::size_t rampStep(std::size_t count, double level) noexcept {
  const auto steps = static_cast<std::int64_t>(count);
  const double clamped = level < 0 ? 0.0 : level > 1 ? 1.0 : level;  // NaN stays NaN and floors to 0
  const std::int64_t i = saturatingFloor(static_cast<double>(steps) * clamped);
  return static_cast<std::size_t>(i < 0 ? 0 : i > steps - 1 ? steps - 1 : i);
}

// The glyph for a level in [0, 1] (clamped) from a ramp of count equal intervals. The ramp must
// not be empty.
inline char32_t rampPick(std::span<const char32_t> ramp, double level) noexcept {
  return ramp[rampStep(ramp.size(), level)];
}

}  // namespace quorvex
