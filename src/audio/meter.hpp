// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <tuple>

#include "audio/byte_stream.hpp"
#include "audio/snapshot.hpp"
#include "audio/spectrum_analyzer.hpp"

namespace quorvex {

using AudioClock = std::chrono::steady_clock;
using AudioTime = AudioClock::time_point;
// Where `consume` takes the time of each block; tests pass a clock of their own.
using AudioTimeSource = std::function<AudioTime()>;

// New frames between two analyses (each over the last kAudioWindowSize frames), and their bytes.
inline constexpr int kAudioHop = kAudioWindowSize / 2;
inline constexpr std::size_t kAudioHopBytes = kAudioHop * 4;  // two channels of signed 16-bit little-endian

// The interval one block stands for when there is no earlier block to measure from: 1024/48000 s.
inline constexpr std::chrono::nanoseconds kAudioBlockInterval{21333333};
inline constexpr std::chrono::milliseconds kAudioStaleAfter{300};
inline constexpr std::chrono::milliseconds kOnsetLifetime{2500};

struct AudioOnsetState {
  std::uint64_t id = 0;
  std::uint64_t sequence = 0;
  AudioTime occurredAt{};
  double strength = 0;
  AudioRegion region = AudioRegion::general;
  double position = 0;
};

// The live analysis of the captured sound. One task writes it (consume/updateStereo, clear);
// any number of renderers read copies through snapshot() at the same time.
class AudioMeter {
 public:
  AudioMeter() = default;
  AudioMeter(const AudioMeter&) = delete;
  AudioMeter& operator=(const AudioMeter&) = delete;

  // Reads raw s16le stereo at 48 kHz until a read fails and returns that failure; it never
  // returns without one. Each full hop of 1024 frames is analysed over the last 2048.
  Error consume(ByteStream& stream, const AudioTimeSource& now = AudioClock::now);

  // Analyses one pair of 2048-sample windows taken at `now` and folds the result in.
  void updateStereo(std::span<const std::int16_t> left, std::span<const std::int16_t> right, AudioTime now);

  void setSensitivity(double value);
  // Forgets everything a capture produced; sensitivity and onset identifiers survive.
  void clear();

  AudioSnapshot snapshot() const { return snapshotAt(AudioClock::now()); }
  AudioSnapshot snapshotAt(AudioTime now) const;

 private:
  void updateNormalization(std::chrono::nanoseconds dt, double level);
  double normalizationGain() const;
  std::tuple<double, double, double> spectrumChanges(const std::array<double, kAudioBandCount>& bands);
  void detectOnsets(AudioTime now, double flux, double bassRise, double highRise, double position);
  void addOnset(AudioTime now, AudioRegion region, double strength, double position);
  void pruneOnsets(AudioTime now);
  std::uint64_t fingerprint() const;

  // Serialises writers, so that the analyser's buffers are never used by two at once.
  std::mutex writerMutex_;
  // Planned on the first block: the process-wide meter exists in every run, and most runs
  // (a plain preset, --list-presets) never hear a sample.
  std::unique_ptr<SpectrumAnalyzer> analyzer_;

  mutable std::shared_mutex mu_;
  std::array<double, kAudioBandCount> bands_{};
  double level_ = 0;
  double bass_ = 0;
  double lowMid_ = 0;
  double highMid_ = 0;
  double treble_ = 0;
  double centroid_ = 0;
  double leftLevel_ = 0;
  double rightLevel_ = 0;
  double balance_ = 0;
  double spectralFlux_ = 0;
  double peak_ = 0;
  std::array<double, kAudioBandCount> previousBands_{};
  bool hasPreviousBands_ = false;
  std::array<AudioOnsetState, kMaxSnapshotOnsets> onsets_{};
  std::size_t onsetCount_ = 0;
  std::uint64_t nextOnsetID_ = 0;
  std::array<std::uint64_t, 3> regionOnsetCounts_{};
  std::optional<AudioTime> lastGeneralOnset_;
  std::optional<AudioTime> lastBassOnset_;
  std::optional<AudioTime> lastHighOnset_;
  double sensitivity_ = 0;
  double normalizationRef_ = 0;
  std::optional<AudioTime> captureStarted_;
  std::optional<AudioTime> lastUpdate_;
  std::uint64_t revision_ = 0;
  std::uint64_t visualFingerprint_ = 0;
};

// Cuts raw s16le stereo at 48 kHz, arriving in pieces of any size, into the meter's blocks: each
// completed hop of 1024 frames is analysed over the last 2048. Pieces taken together (a pipe
// drained at a frame tick) stand for sound that arrived over time: their blocks are stamped one
// block interval apart, the newest at `now`.
class AudioStreamFeed {
 public:
  explicit AudioStreamFeed(AudioMeter& meter) : meter_(meter) {}
  void feed(std::span<const std::byte> bytes, AudioTime now);
  // The same for the newest `maxBlocks` blocks only (at least 2): older whole hops are skipped.
  void feedNewest(std::span<const std::byte> bytes, AudioTime now, std::size_t maxBlocks);
  // Forgets a partial hop and the window: the next bytes start a new stream.
  void reset();
  // Whether the next completed hop fills the window and so is analysed.
  bool nextHopIsAnalysed() const noexcept { return filled_ + kAudioHop >= kAudioWindowSize; }

 private:
  AudioMeter& meter_;
  std::array<std::byte, kAudioHopBytes> hop_{};
  std::size_t hopFill_ = 0;
  std::array<std::int16_t, kAudioWindowSize> left_{};
  std::array<std::int16_t, kAudioWindowSize> right_{};
  int filled_ = 0;
};

// The process-wide meter: the capture task writes it, renderers read it. It is never destroyed,
// so a capture task that outlives the stop wait cannot touch freed memory.
extern AudioMeter& sharedAudioMeter;

double smoothAudioValue(std::chrono::nanoseconds dt, double current, double target);
double smoothSignedAudioValue(std::chrono::nanoseconds dt, double current, double target);
// Both for the values of one update, which all share its dt: the attack and release steps are
// worked out once instead of once per value, and each result is the same number.
class AudioSmoothing {
 public:
  explicit AudioSmoothing(std::chrono::nanoseconds dt) noexcept;
  double operator()(double current, double target) const noexcept {
    return current + (target - current) * (target > current ? attack_ : release_);
  }
  double signedValue(double current, double target) const noexcept {
    return current + (target - current) * (std::abs(target) > std::abs(current) ? attack_ : release_);
  }

 private:
  double attack_;
  double release_;
};
// Multiplies the bands and the seven loudness values by `factor`, each capped at 1.
void scaleAudioEnergy(AudioAnalysis& analysis, double factor);
// scaleAudioEnergy, then the centroid and the balance too.
void scaleAudioAnalysis(AudioAnalysis& analysis, double factor);
double onsetStrength(double value, double threshold);
bool cooldownElapsed(const std::optional<AudioTime>& last, AudioTime now, std::chrono::nanoseconds limit);

}  // namespace quorvex
