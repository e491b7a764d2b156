// SPDX-License-Identifier: MIT
#pragma once

// Synthetic stereo material for the meter tests: sines, clicks and noise rendered to the raw
// s16le stream the recorder delivers, or cut into the 2048-sample windows the analysis takes.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "audio/byte_stream.hpp"
#include "audio/meter.hpp"

namespace quorvex::testing {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

inline constexpr double kRate = 48000;

// A channel as a function of the sample index, in -1..1.
using ChannelSignal = std::function<double(std::int64_t sample)>;

inline ChannelSignal silence() {
  return [](std::int64_t) { return 0.0; };
}

inline ChannelSignal sine(double hz, double amplitude = 1.0) {
  return [=](std::int64_t n) { return amplitude * std::sin(2 * std::numbers::pi * hz * double(n) / kRate); };
}

// A deterministic burst of white noise starting at each of `at` and lasting `length`.
inline ChannelSignal clicks(std::vector<milliseconds> at, milliseconds length = milliseconds(4),
                            double amplitude = 0.9) {
  return [=](std::int64_t n) {
    for (const milliseconds start : at) {
      const std::int64_t first = start.count() * 48;
      if (n >= first && n < first + length.count() * 48) {
        std::uint64_t x = static_cast<std::uint64_t>(n) * 6364136223846793005ULL + 1442695040888963407ULL;
        x ^= x >> 33;
        return amplitude * (double(x % 20001) / 10000.0 - 1.0);
      }
    }
    return 0.0;
  };
}

// Drum-like beats: 40 ms of a 110 Hz and a 7 kHz sine together at each of `at`, so that the bass
// and the high regions rise with the broadband flux.
inline ChannelSignal beats(std::vector<milliseconds> at) {
  return [=](std::int64_t n) {
    for (const milliseconds start : at) {
      const std::int64_t first = start.count() * 48;
      if (n >= first && n < first + 40 * 48) {
        const double t = double(n) / kRate;
        return 0.45 * std::sin(2 * std::numbers::pi * 110 * t) + 0.45 * std::sin(2 * std::numbers::pi * 7000 * t);
      }
    }
    return 0.0;
  };
}

inline std::int16_t toSample(double value) {
  return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
}

inline std::vector<std::int16_t> window(const ChannelSignal& signal, std::int64_t firstSample) {
  std::vector<std::int16_t> samples(kAudioWindowSize);
  for (int j = 0; j < kAudioWindowSize; ++j) samples[j] = toSample(signal(firstSample + j));
  return samples;
}

// Drives updateStereo the way consume does: block b covers samples b*1024 .. b*1024+2047 and is
// analysed at start + (b+1) * 1024/48000 s, the moment its last sample arrived.
class MeterFeed {
 public:
  MeterFeed(AudioMeter& meter, ChannelSignal left, ChannelSignal right,
            AudioTime start = AudioTime{} + std::chrono::hours(1))
      : meter_(meter), left_(std::move(left)), right_(std::move(right)), start_(start) {}

  AudioTime timeOfBlock(std::int64_t block) const {
    return start_ + nanoseconds((block + 2) * 1024 * 1'000'000'000LL / 48000);
  }

  // Feeds blocks until the given meter time; calls `after` with each block's time.
  void until(milliseconds elapsed, const std::function<void(AudioTime)>& after = {}) {
    while (timeOfBlock(next_) - start_ <= elapsed) {
      const AudioTime now = timeOfBlock(next_);
      meter_.updateStereo(window(left_, next_ * 1024), window(right_, next_ * 1024), now);
      ++next_;
      if (after) after(now);
    }
  }

  AudioTime lastTime() const { return timeOfBlock(next_ - 1); }

 private:
  AudioMeter& meter_;
  ChannelSignal left_;
  ChannelSignal right_;
  AudioTime start_;
  std::int64_t next_ = 0;
};

// The stream a recorder would write for the two channels, `frames` long.
inline std::vector<std::byte> rawStream(const ChannelSignal& left, const ChannelSignal& right, std::int64_t frames) {
  std::vector<std::byte> bytes;
  bytes.reserve(static_cast<std::size_t>(frames) * 4);
  for (std::int64_t n = 0; n < frames; ++n) {
    for (const std::int16_t sample : {toSample(left(n)), toSample(right(n))}) {
      const auto bits = static_cast<std::uint16_t>(sample);
      bytes.push_back(static_cast<std::byte>(bits & 0xff));
      bytes.push_back(static_cast<std::byte>(bits >> 8));
    }
  }
  return bytes;
}

// An in-memory stream that hands out at most `chunk` bytes per read, then the end of the stream
// (or `finalError`).
class MemoryStream final : public ByteStream {
 public:
  explicit MemoryStream(std::vector<std::byte> bytes, std::size_t chunk = 4096)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  Result<std::size_t> read(std::span<std::byte> buffer) override {
    const std::size_t n = std::min({buffer.size(), chunk_, bytes_.size() - offset_});
    if (n == 0 && failWith_) return std::unexpected(*failWith_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), n, buffer.begin());
    offset_ += n;
    return n;
  }
  void failAtEnd(Error error) { failWith_ = std::move(error); }

 private:
  std::vector<std::byte> bytes_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
  std::optional<Error> failWith_;
};

inline int loudestBand(const std::array<double, kAudioBandCount>& bands) {
  return static_cast<int>(std::max_element(bands.begin(), bands.end()) - bands.begin());
}

}  // namespace quorvex::testing
