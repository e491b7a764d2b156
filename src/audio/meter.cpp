// SPDX-License-Identifier: MIT
#include "audio/meter.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvex {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

AudioMeter& sharedAudioMeter = *new AudioMeter();

namespace {

constexpr int kHop = kAudioHop;
constexpr int kBytesPerFrame = 4;  // two channels of signed 16-bit little-endian
static_assert(kAudioHopBytes == kHop * kBytesPerFrame);

// Time constants, not durations: after one of them a value has covered about 63% of the way to its
// target.
constexpr nanoseconds kAttack = milliseconds(190);
constexpr nanoseconds kRelease = milliseconds(720);
constexpr nanoseconds kMinimumStep = milliseconds(1);
constexpr nanoseconds kPeakDecay = milliseconds(1100);
constexpr nanoseconds kNormalizationRise = milliseconds(2000);
constexpr nanoseconds kNormalizationFall = milliseconds(8000);
// Measured from a capture's first block: output is held at zero for 400 ms and fades in over the
// next 200 ms. Onsets are accepted from 600 ms, when the fade is complete.
constexpr nanoseconds kWarmUpHold = milliseconds(400);
constexpr nanoseconds kWarmUpFade = milliseconds(200);
constexpr nanoseconds kOnsetsFrom = milliseconds(600);
constexpr nanoseconds kGeneralCooldown = milliseconds(360);
constexpr nanoseconds kRegionCooldown = milliseconds(520);

// Gates onset detection, the snapshot's Active flag and the last word of the fingerprint, which
// have to agree on what counts as audible.
constexpr double kAudibleLevel = 0.025;
constexpr double kNormalizationTarget = 0.55;
constexpr double kNormalizationFloor = 0.005;
constexpr double kFluxThreshold = 0.11;
constexpr double kRiseThreshold = 0.2;

// The 64-bit FNV-1a parameters.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

double ratio(nanoseconds numerator, nanoseconds denominator) {
  return static_cast<double>(numerator.count()) / static_cast<double>(denominator.count());
}

// The share of the way to its target a value moves in dt with time constant tau.
double approachStep(nanoseconds dt, nanoseconds tau) { return 1 - std::exp(-ratio(std::max(dt, kMinimumStep), tau)); }

#if !defined(__SSE2__)
std::int16_t littleEndianSample(const std::byte* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0]) |
                                   static_cast<std::uint16_t>(static_cast<std::uint16_t>(bytes[1]) << 8));
}
#endif

// Splits one hop of s16le stereo frames into its left and right samples.
void splitFrames(std::span<const std::byte, kHop * kBytesPerFrame> frames, std::int16_t* left, std::int16_t* right) {
#if defined(__SSE2__)
  // x86 is little-endian, so each 32-bit lane holds one frame with the left sample in its low
  // half. Shifts sign-extend either half to 32 bits, and packing back to 16 bits cannot saturate.
  static_assert(kHop % 8 == 0);
  // Eight frames are 32 bytes, so each pass loads two registers and stores eight samples per
  // channel. The loads and stores are the unaligned kind, as nothing here guarantees 16-byte
  // alignment.
  for (std::size_t frame = 0; frame < kHop; frame += 8) {
    const auto* source = reinterpret_cast<const __m128i*>(frames.data() + frame * kBytesPerFrame);
    const __m128i first = _mm_loadu_si128(source);
    const __m128i second = _mm_loadu_si128(source + 1);
    const __m128i leftSamples =
        _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16), _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
    const __m128i rightSamples = _mm_packs_epi32(_mm_srai_epi32(first, 16), _mm_srai_epi32(second, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + frame), leftSamples);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + frame), rightSamples);
  }
#else
  for (std::size_t frame = 0; frame < kHop; ++frame) {
    left[frame] = littleEndianSample(&frames[frame * kBytesPerFrame]);
    right[frame] = littleEndianSample(&frames[frame * kBytesPerFrame + 2]);
  }
#endif
}

// The FNV-1a step applied to whole 64-bit words instead of bytes. The result depends on the order
// of the calls.
class FingerprintHash {
 public:
  void mixWord(std::uint64_t value) { h_ = (h_ ^ value) * kFnvPrime; }
  void mixUnsigned(double x) {
    // Quantises to steps of 1/128 so that tiny movements usually leave the hash alone: 0.500 and
    // 0.503 both give 64.
    mixWord(static_cast<std::uint64_t>(roundHalfAwayWithin(128 * std::clamp(x, 0.0, 1.0), 128)));
  }
  // Maps -1..1 onto 0..1 first, so a centred 0 becomes 0.5 and hashes as 64.
  void mixSigned(double x) { mixUnsigned(0.5 * (1 + std::clamp(x, -1.0, 1.0))); }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = kFnvOffsetBasis;
};

}  // namespace

// For the nominal block of 21.3 ms, attack is 1 - exp(-21.3/190), about 0.106, and release 1 -
// exp(-21.3/720), about 0.029: values rise faster than they fall.
AudioSmoothing::AudioSmoothing(nanoseconds dt) noexcept
    : attack_(approachStep(dt, kAttack)), release_(approachStep(dt, kRelease)) {}

double smoothAudioValue(nanoseconds dt, double current, double target) { return AudioSmoothing(dt)(current, target); }

double smoothSignedAudioValue(nanoseconds dt, double current, double target) {
  return AudioSmoothing(dt).signedValue(current, target);
}

void scaleAudioEnergy(AudioAnalysis& a, double factor) {
  const auto scale = [factor](double& value) { value = std::min(1.0, value * factor); };
  for (double& band : a.Bands) scale(band);
  scale(a.Level);
  scale(a.Bass);
  scale(a.LowMid);
  scale(a.HighMid);
  scale(a.Treble);
  scale(a.LeftLevel);
  scale(a.RightLevel);
}

void scaleAudioAnalysis(AudioAnalysis& a, double factor) {
  scaleAudioEnergy(a, factor);
  // Neither of these is capped, unlike the energies; updateStereo passes a fade weight between 0
  // and 1.
  a.Centroid *= factor;
  a.Balance *= factor;
}

double onsetStrength(double value, double threshold) {
  // Maps threshold..1 linearly onto 0.25..1, so an onset that barely qualifies still has a visible
  // strength. A value of 0.555 over a threshold of 0.11 is halfway and gives 0.625. The threshold
  // must be below 1.
  return std::clamp(0.25 + (value - threshold) / (1 - threshold) * 0.75, 0.25, 1.0);
}

bool cooldownElapsed(const std::optional<AudioTime>& last, AudioTime now, nanoseconds limit) {
  return !last || now - *last >= limit;
}

Error AudioMeter::consume(ByteStream& stream, const AudioTimeSource& now) {
  // The feed is local, so each call starts with an empty window, while the meter's own state
  // carries over unless clear() is called.
  AudioStreamFeed feed(*this);
  std::array<std::byte, kAudioHopBytes> buffer;
  for (;;) {
    if (Status read = readFull(stream, buffer); !read) return std::move(read.error());
    // The clock is asked only for a hop that completes a window: the first only fills it.
    feed.feed(buffer, feed.nextHopIsAnalysed() ? now() : AudioTime{});
  }
}

void AudioStreamFeed::reset() {
  // The old samples may stay in the window arrays: with filled_ at 0 both halves are overwritten
  // before the next analysis.
  hopFill_ = 0;
  filled_ = 0;
}

void AudioStreamFeed::feedNewest(std::span<const std::byte> bytes, AudioTime now, std::size_t maxBlocks) {
  // Counts the hops these bytes would complete, including the partial one. With 1000 bytes held
  // and 20000 arriving that is 5; for maxBlocks 2 the skip is 3096 + 2 * 4096 = 11288 bytes,
  // leaving 8712, which is two hops and 520 bytes over. After the reset the first of those hops
  // only refills the window, so a limit below 2 would leave nothing to analyse.
  const std::size_t blocks = (hopFill_ + bytes.size()) / kAudioHopBytes;
  if (blocks > maxBlocks) {
    // The partial hop and the oldest whole ones go, so hops keep their places in the stream; the
    // window starts again, since what it held is no longer next to what follows.
    bytes = bytes.subspan((kAudioHopBytes - hopFill_) + (blocks - maxBlocks - 1) * kAudioHopBytes);
    // Must follow the skip, which still needs the old hopFill_.
    reset();
  }
  feed(bytes, now);
}

void AudioStreamFeed::feed(std::span<const std::byte> bytes, AudioTime now) {
  // Hops that this call will complete; it counts down to date each one back from `now`.
  std::size_t blocksLeft = (hopFill_ + bytes.size()) / kAudioHopBytes;
  while (!bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), kAudioHopBytes - hopFill_);
    std::copy_n(bytes.begin(), taken, hop_.begin() + static_cast<std::ptrdiff_t>(hopFill_));
    hopFill_ += taken;
    bytes = bytes.subspan(taken);
    // The input ran out inside a hop; what was copied waits in hop_ for the next call.
    if (hopFill_ < kAudioHopBytes) break;
    hopFill_ = 0;
    std::int16_t* leftTarget = left_.data() + filled_;
    std::int16_t* rightTarget = right_.data() + filled_;
    // With the window full, the newer half moves down and the new hop takes the upper half, so
    // successive analyses overlap by 1024 frames.
    if (filled_ >= kAudioWindowSize) {
      std::copy(left_.begin() + kHop, left_.end(), left_.begin());
      std::copy(right_.begin() + kHop, right_.end(), right_.begin());
      leftTarget = left_.data() + kHop;
      rightTarget = right_.data() + kHop;
    }
    splitFrames(hop_, leftTarget, rightTarget);
    --blocksLeft;
    // Only reached while the window fills: the first hop brings filled_ to 1024 and goes
    // unanalysed, the second brings it to 2048 and falls through.
    if (filled_ < kAudioWindowSize) {
      filled_ += kHop;
      if (filled_ < kAudioWindowSize) continue;
    }
    // When three analysed hops complete in one call, they are stamped two intervals before `now`,
    // one before, and `now`.
    meter_.updateStereo(left_, right_, now - kAudioBlockInterval * static_cast<std::int64_t>(blocksLeft));
  }
}

// Lock order is writerMutex_, then mu_. The analysis runs under the first alone, so readers are
// held up only while the results are folded in.
void AudioMeter::updateStereo(std::span<const std::int16_t> left, std::span<const std::int16_t> right, AudioTime now) {
  std::lock_guard writer(writerMutex_);
  if (!analyzer_) analyzer_ = std::make_unique<SpectrumAnalyzer>();
  AudioAnalysis a = analyzer_->analyzeStereoAudioBlock(left, right);

  std::unique_lock lock(mu_);
  // Zero, the initial value, and negative settings mean no scaling.
  const double s = sensitivity_ <= 0 ? 1 : sensitivity_;
  nanoseconds dt = kAudioBlockInterval;
  // A repeated or backward time keeps the nominal interval, so dt stays positive.
  if (lastUpdate_ && now > *lastUpdate_) dt = now - *lastUpdate_;
  if (!captureStarted_) captureStarted_ = now;
  // Learns from the level before sensitivity is applied; otherwise the gain would gradually cancel
  // the user's setting.
  updateNormalization(dt, a.Level);
  scaleAudioEnergy(a, s);
  scaleAudioEnergy(a, normalizationGain());
  // Runs on each block, even during warm-up, so that the next comparison is against the block
  // directly before it.
  const auto [flux, bassRise, highRise] = spectrumChanges(a.Bands);
  pruneOnsets(now);
  const nanoseconds sinceStart = now - *captureStarted_;
  if (sinceStart >= kOnsetsFrom && a.Level > kAudibleLevel) {
    detectOnsets(now, flux, bassRise, highRise, a.Balance);
  }
  // Zero up to 400 ms, 0.5 at 500 ms and 1 from 600 ms.
  const double w = std::clamp(ratio(sinceStart - kWarmUpHold, kWarmUpFade), 0.0, 1.0);
  scaleAudioAnalysis(a, w);

  const AudioSmoothing smooth(dt);
  for (int i = 0; i < kAudioBandCount; ++i) bands_[i] = smooth(bands_[i], a.Bands[i]);
  level_ = smooth(level_, a.Level);
  bass_ = smooth(bass_, a.Bass);
  lowMid_ = smooth(lowMid_, a.LowMid);
  highMid_ = smooth(highMid_, a.HighMid);
  treble_ = smooth(treble_, a.Treble);
  centroid_ = smooth(centroid_, a.Centroid);
  leftLevel_ = smooth(leftLevel_, a.LeftLevel);
  rightLevel_ = smooth(rightLevel_, a.RightLevel);
  balance_ = smooth.signedValue(balance_, a.Balance);
  // Flux is not part of the analysis scaled above, so the warm-up weight is applied here.
  spectralFlux_ = smooth(spectralFlux_, w * flux);
  // The peak jumps up at once and otherwise decays exponentially, to about 37% after 1100 ms.
  peak_ = std::max(peak_ * std::exp(-ratio(dt, kPeakDecay)), a.Level);
  lastUpdate_ = now;

  // The revision moves only when something visible changed, so an unchanged number means the
  // picture is the same to within the fingerprint's steps.
  if (const std::uint64_t f = fingerprint(); f != visualFingerprint_) {
    visualFingerprint_ = f;
    ++revision_;
  }
}

void AudioMeter::setSensitivity(double value) {
  std::unique_lock lock(mu_);
  sensitivity_ = value;
}

// Dropping captureStarted_ makes the next block begin a new warm-up, and dropping lastUpdate_
// makes snapshots report no capture until then. nextOnsetID_ is kept so that identifiers do not
// repeat across captures.
void AudioMeter::clear() {
  std::unique_lock lock(mu_);
  bands_ = {};
  level_ = bass_ = lowMid_ = highMid_ = treble_ = centroid_ = 0;
  leftLevel_ = rightLevel_ = balance_ = spectralFlux_ = peak_ = 0;
  previousBands_ = {};
  hasPreviousBands_ = false;
  onsets_ = {};
  onsetCount_ = 0;
  regionOnsetCounts_ = {};
  lastGeneralOnset_.reset();
  lastBassOnset_.reset();
  lastHighOnset_.reset();
  normalizationRef_ = 0;
  captureStarted_.reset();
  lastUpdate_.reset();
  // Zero is the fingerprint of a quiet meter; clearing one that is already quiet is no visible
  // change.
  if (visualFingerprint_ != 0) {
    visualFingerprint_ = 0;
    ++revision_;
  }
}

AudioSnapshot AudioMeter::snapshotAt(AudioTime now) const {
  std::shared_lock lock(mu_);
  AudioSnapshot s;
  s.Revision = revision_;
  // Without a recent block only the revision is filled in; the rest keeps its defaults.
  if (!lastUpdate_ || now - *lastUpdate_ > kAudioStaleAfter) return s;

  s.Bands = bands_;
  s.Level = level_;
  s.Bass = bass_;
  s.LowMid = lowMid_;
  s.HighMid = highMid_;
  s.Treble = treble_;
  s.Centroid = centroid_;
  s.LeftLevel = leftLevel_;
  s.RightLevel = rightLevel_;
  s.Balance = balance_;
  s.SpectralFlux = spectralFlux_;
  s.Peak = peak_;
  s.CaptureAvailable = true;
  s.Active = level_ > kAudibleLevel;
  for (std::size_t i = 0; i < onsetCount_ && s.OnsetCount < kMaxSnapshotOnsets; ++i) {
    const AudioOnsetState& onset = onsets_[i];
    // A reader may have taken its time just before a writer stamped the onset, so a negative age
    // counts as zero.
    const nanoseconds age = std::max(nanoseconds::zero(), now - onset.occurredAt);
    // Pruning happens only when a block arrives, so onsets that expired since then are filtered
    // here.
    if (age >= kOnsetLifetime) continue;
    s.Onsets[s.OnsetCount++] = {onset.id, onset.sequence, age, onset.strength, onset.region, onset.position};
  }
  return s;
}

void AudioMeter::updateNormalization(nanoseconds dt, double level) {
  // Near silence leaves the reference alone, so a pause does not drive the gain up.
  if (level < kNormalizationFloor) return;
  // Zero means no reference yet: the first audible level is adopted whole instead of being
  // approached from zero.
  if (normalizationRef_ == 0) {
    normalizationRef_ = level;
    return;
  }
  // The reference follows louder sound four times as quickly as quieter sound, so gain drops
  // sooner than it recovers.
  const nanoseconds tau = level > normalizationRef_ ? kNormalizationRise : kNormalizationFall;
  normalizationRef_ = normalizationRef_ + (level - normalizationRef_) * approachStep(dt, tau);
}

double AudioMeter::normalizationGain() const {
  if (normalizationRef_ <= 0) return 1;
  // A reference of 0.275 gives a gain of 2; one of 0.11 would give 5 and is held at 4.
  return std::clamp(kNormalizationTarget / normalizationRef_, 0.5, 4.0);
}

std::tuple<double, double, double> AudioMeter::spectrumChanges(const std::array<double, kAudioBandCount>& bands) {
  // With nothing to compare against, the whole first spectrum would otherwise count as a rise.
  if (!hasPreviousBands_) {
    previousBands_ = bands;
    hasPreviousBands_ = true;
    return {0, 0, 0};
  }
  const auto& centres = audioBandCenters();
  double sum = 0;
  double bassRise = 0;
  double highRise = 0;
  for (int i = 0; i < kAudioBandCount; ++i) {
    // Falling bands count as zero, so a sound that ends causes no onset.
    const double rise = std::max(0.0, bands[i] - previousBands_[i]);
    sum += rise;
    if (centres[i] < 250) bassRise = std::max(bassRise, rise);
    if (centres[i] >= 4000) highRise = std::max(highRise, rise);
  }
  previousBands_ = bands;
  // Flux is a quarter of the summed rises: rises totalling 0.44 give 0.11, just enough for a
  // general onset. The bass and high figures are the largest single rise below 250 and from 4000
  // up.
  return {std::min(1.0, 0.25 * sum), bassRise, highRise};
}

void AudioMeter::detectOnsets(AudioTime now, double flux, double bassRise, double highRise, double position) {
  // The three checks are independent, so one block can add up to three onsets, each region with
  // its own cooldown. The cooldown restarts only when an onset is added.
  if (flux >= kFluxThreshold && cooldownElapsed(lastGeneralOnset_, now, kGeneralCooldown)) {
    addOnset(now, AudioRegion::general, onsetStrength(flux, kFluxThreshold), position);
    lastGeneralOnset_ = now;
  }
  if (bassRise >= kRiseThreshold && cooldownElapsed(lastBassOnset_, now, kRegionCooldown)) {
    addOnset(now, AudioRegion::bass, onsetStrength(bassRise, kRiseThreshold), position);
    lastBassOnset_ = now;
  }
  if (highRise >= kRiseThreshold && cooldownElapsed(lastHighOnset_, now, kRegionCooldown)) {
    addOnset(now, AudioRegion::high, onsetStrength(highRise, kRiseThreshold), position);
    lastHighOnset_ = now;
  }
}

void AudioMeter::addOnset(AudioTime now, AudioRegion region, double strength, double position) {
  ++nextOnsetID_;
  const auto regionIndex = static_cast<std::size_t>(region);
  // Numbers the onsets within their region from 1; a region outside the counters gets 0.
  const std::uint64_t sequence = regionIndex <= 2 ? ++regionOnsetCounts_[regionIndex] : 0;
  const AudioOnsetState onset{nextOnsetID_, sequence, now, strength, region, std::clamp(position, -1.0, 1.0)};
  // When full, the oldest entry is dropped. Entries stay in order of arrival, which pruneOnsets
  // relies on.
  if (onsetCount_ == onsets_.size()) {
    std::move(onsets_.begin() + 1, onsets_.end(), onsets_.begin());
    onsets_.back() = onset;
  } else {
    onsets_[onsetCount_++] = onset;
  }
}

void AudioMeter::pruneOnsets(AudioTime now) {
  // Stops at the first live entry, as later ones are taken to be younger.
  std::size_t expired = 0;
  while (expired < onsetCount_ && now - onsets_[expired].occurredAt >= kOnsetLifetime) ++expired;
  if (expired == 0) return;
  std::move(onsets_.begin() + expired, onsets_.begin() + onsetCount_, onsets_.begin());
  // With five entries and two expired, three move to the front and slots 3 and 4 are blanked.
  std::fill(onsets_.begin() + (onsetCount_ - expired), onsets_.begin() + onsetCount_, AudioOnsetState{});
  onsetCount_ -= expired;
}

std::uint64_t AudioMeter::fingerprint() const {
  // Half of one quantisation step of the hash.
  constexpr double kInvisible = 1.0 / 256;
  const bool quiet = level_ <= kInvisible && bass_ <= kInvisible && lowMid_ <= kInvisible && highMid_ <= kInvisible &&
                     treble_ <= kInvisible && centroid_ <= kInvisible && leftLevel_ <= kInvisible &&
                     rightLevel_ <= kInvisible && std::abs(balance_) <= kInvisible && spectralFlux_ <= kInvisible &&
                     peak_ <= kInvisible && onsetCount_ == 0 &&
                     std::all_of(bands_.begin(), bands_.end(), [](double b) { return b <= kInvisible; });
  if (quiet) return 0;

  FingerprintHash h;
  for (const double band : bands_) h.mixUnsigned(band);
  for (const double value :
       {level_, bass_, lowMid_, highMid_, treble_, centroid_, leftLevel_, rightLevel_, spectralFlux_, peak_}) {
    h.mixUnsigned(value);
  }
  h.mixSigned(balance_);
  // Ages are left out: growing older does not change the fingerprint, but adding or pruning an
  // onset does.
  for (std::size_t i = 0; i < onsetCount_; ++i) {
    const AudioOnsetState& onset = onsets_[i];
    h.mixWord(onset.id);
    h.mixWord(static_cast<std::uint64_t>(onset.region) + 1);
    h.mixUnsigned(onset.strength);
    h.mixSigned(onset.position);
  }
  // Levels 0.024 and 0.026 both quantise to 3, yet only the second is Active, so the flag needs
  // its own word.
  if (level_ > kAudibleLevel) h.mixWord(1);
  return h.value();
}

}  // namespace quorvex
