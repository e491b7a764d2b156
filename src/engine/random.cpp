// SPDX-License-Identifier: MIT
#include "engine/random.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/system_calls.hpp"

namespace quorvex {

// Gathers a per-run seed and works out timed events and a sine hash from their arguments.
// freshAnimationSeed hands the kernel's random source to animationSeedFrom and returns the result
// without storing it, so animationSeed stays 0 until a caller assigns it. organicEvents draws
// through that seed, while pseudoRandom ignores it.
std::uint64_t animationSeed = 0;

std::uint64_t animationSeedFrom(const SeedByteReader& reader, std::int64_t unixNanos, std::int64_t pid) {
  std::array<std::uint8_t, 8> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const Result<std::size_t> got = reader(std::span(bytes).subspan(filled));
    if (!got || *got == 0) break;
    // The cap keeps filled within the array even when a reader reports more than it was offered.
    filled += std::min(*got, bytes.size() - filled);
  }
  if (filled == bytes.size()) {
    std::uint64_t seed = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) seed |= std::uint64_t{bytes[i]} << (8 * i);
    if (seed != 0) return seed;
  }
  return mix64((static_cast<std::uint64_t>(pid) * 0x9e3779b97f4a7c15ULL) ^ static_cast<std::uint64_t>(unixNanos));
}

std::uint64_t freshAnimationSeed() {
  const SeedByteReader kernelRandom = [](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
    const ssize_t got = retryOnInterrupt([&] { return ::getrandom(buffer.data(), buffer.size(), 0); });
    if (got < 0) return std::unexpected(Error::fromErrno("getrandom", errno));
    return static_cast<std::size_t>(got);
  };
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t unixNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
  return animationSeedFrom(kernelRandom, unixNanos, ::getpid());
}

OrganicEventList organicEvents(AnimationName name, std::uint64_t stream, double time, double spacing,
                               double minimumDuration, double maximumDuration) noexcept {
  OrganicEventList events;
  if (spacing <= 0 || minimumDuration <= 0 || minimumDuration > maximumDuration) return events;
  const std::uint64_t base = static_cast<std::uint64_t>(saturatingFloor(time / spacing));
  // Looks at indices base - 2 to base + 1, as an earlier event may still run: with spacing 10 and
  // time 47, indices 2 to 5. Four candidates fit the list's capacity, which push does not check.
  // Unsigned arithmetic lets the index wrap rather than overflow.
  for (std::uint64_t offset = 0; offset < 4; ++offset) {
    const auto j = static_cast<std::int64_t>(base - 2 + offset);
    const double start = static_cast<double>(j) * spacing + animationRandom(name, stream, j) * spacing * 0.58;
    // Another stream, so that an event's length does not follow from its start draw.
    const double duration =
        animationRandom(name, stream + 0x9e3779b9ULL, j) * (maximumDuration - minimumDuration) + minimumDuration;
    const double progress = (time - start) / duration;
    if (progress >= 0 && progress < 1) {
      events.push({.Index = j, .Progress = progress, .Envelope = std::sin(std::numbers::pi * progress)});
    }
  }
  return events;
}

double pseudoRandom(std::int64_t column, std::int64_t row, double offset) noexcept {
  const double v =
      std::sin((offset + static_cast<double>(row)) * 78.233 + 12.9898 * (static_cast<double>(column) + 1)) * 43758.5453;
  // floor rather than truncation keeps negatives in range: -0.25 gives 0.75.
  return v - std::floor(v);
}

}  // namespace quorvex
