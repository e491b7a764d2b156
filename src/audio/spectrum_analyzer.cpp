// SPDX-License-Identifier: MIT
#include "audio/spectrum_analyzer.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

#include <fftw3.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvex {

namespace {

// FFTW's planner keeps global state and is not thread-safe; executing a finished plan is.
std::mutex fftwPlannerMutex;

// The Hann window with the denominator 2047 (not 2048), fixed for every block.
const std::array<double, kAudioWindowSize>& hannWindow() {
  static const std::array<double, kAudioWindowSize> window = [] {
    std::array<double, kAudioWindowSize> values{};
    for (int j = 0; j < kAudioWindowSize; ++j) {
      values[j] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * j / 2047);
    }
    return values;
  }();
  return window;
}

constexpr double kSilentRms = 0.0008;
// s / 32768 as a multiplication: exact, since 32768 is a power of two, and much cheaper.
constexpr double kSampleScale = 1.0 / 32768;
constexpr double kBinHz = double(kAudioSampleRate) / kAudioWindowSize;

#if defined(__SSE2__)
// The window times 2^-31, for the window pass below: scaling by a power of two is exact, and the
// smallest non-zero value (about 1e-15) stays far from the subnormal range.
const std::array<double, kAudioWindowSize>& scaledHannWindow() {
  static const std::array<double, kAudioWindowSize> scaled = [] {
    std::array<double, kAudioWindowSize> values = hannWindow();
    for (double& value : values) value *= 0x1p-31;
    return values;
  }();
  return scaled;
}

// bin * kBinHz for every bin, each the same (exact) product the plain loop forms.
constexpr auto kBinFrequencies = [] {
  std::array<double, kAudioWindowSize / 2 + 1> frequencies{};
  for (int bin = 0; bin <= kAudioWindowSize / 2; ++bin) frequencies[bin] = bin * kBinHz;
  return frequencies;
}();
#endif

// The sum and the sum of squares of a block, over the integer samples: exact (2048 squares of at
// most 2^30 stay far below 2^63), and free of the chain of dependent floating-point additions
// that made these passes cost more than the transform.
struct SampleSums {
  std::int64_t sum = 0;
  std::int64_t sumOfSquares = 0;
};

SampleSums sumSamples(std::span<const std::int16_t, kAudioWindowSize> block) {
  SampleSums sums;
#if defined(__SSE2__)
  // The compiler widens every sample to 64 bits on its own, at five instructions a sample.
  // pmaddwd multiplies and adds neighbours in one step instead: a pair of samples fits 32 bits
  // with room to spare, and a pair of squares is at most 2^31, exact once read as unsigned
  // (only a pair of -32768 reaches it). Each 32-bit lane of the sums gathers 256 pairs (at most
  // 2^24); the squares are widened to 64 bits before they are added up.
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  __m128i pairSums = zero;
  __m128i squaresLow = zero;
  __m128i squaresHigh = zero;
  for (std::size_t j = 0; j < kAudioWindowSize; j += 8) {
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data() + j));
    pairSums = _mm_add_epi32(pairSums, _mm_madd_epi16(samples, ones));
    const __m128i pairSquares = _mm_madd_epi16(samples, samples);
    squaresLow = _mm_add_epi64(squaresLow, _mm_unpacklo_epi32(pairSquares, zero));
    squaresHigh = _mm_add_epi64(squaresHigh, _mm_unpackhi_epi32(pairSquares, zero));
  }
  alignas(16) std::array<std::int32_t, 4> laneSums;
  alignas(16) std::array<std::uint64_t, 2> low;
  alignas(16) std::array<std::uint64_t, 2> high;
  _mm_store_si128(reinterpret_cast<__m128i*>(laneSums.data()), pairSums);
  _mm_store_si128(reinterpret_cast<__m128i*>(low.data()), squaresLow);
  _mm_store_si128(reinterpret_cast<__m128i*>(high.data()), squaresHigh);
  for (const std::int32_t lane : laneSums) sums.sum += lane;
  sums.sumOfSquares = static_cast<std::int64_t>(low[0] + low[1] + high[0] + high[1]);
#else
  for (const std::int16_t sample : block) {
    sums.sum += sample;
    sums.sumOfSquares += static_cast<std::int32_t>(sample) * sample;
  }
#endif
  return sums;
}

struct RegionSpans {
  AudioBandSpan bass;
  AudioBandSpan lowMid;
  AudioBandSpan highMid;
  AudioBandSpan treble;
};

// The bands of the four loudness regions, found once instead of on every block.
const RegionSpans& regionSpans() {
  static const RegionSpans spans{audioBandSpan(55, 250), audioBandSpan(250, 1000), audioBandSpan(1000, 4000),
                                 audioBandSpan(4000, 11000)};
  return spans;
}

// Fills `windowed` with the windowed, mean-free samples scaled to -1..1.
void windowSamples(std::span<const std::int16_t, kAudioWindowSize> samples, std::int64_t sum, double mean,
                   double* windowed) {
#if defined(__SSE2__)
  // s / 32768 - mean is exact: it is (2048 s - sum) / 2^26, an integer below 2^27 over a power of
  // two. This pass forms 2^31 times it, s * 2^16 - sum * 2^5 (also exact), where the widening puts
  // s * 2^16 for free, and multiplies by the window times 2^-31: the same real product as the
  // plain loop's, rounded once, so the same double.
  (void)mean;
  const auto& window = scaledHannWindow();
  const __m128d sumTerm = _mm_set1_pd(static_cast<double>(sum) * 32);
  const __m128i zero = _mm_setzero_si128();
  const auto windowFour = [&](std::size_t j, __m128i shiftedSamples) {
    const __m128d low = _mm_sub_pd(_mm_cvtepi32_pd(shiftedSamples), sumTerm);
    const __m128d high = _mm_sub_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(shiftedSamples, shiftedSamples)), sumTerm);
    _mm_storeu_pd(windowed + j, _mm_mul_pd(_mm_loadu_pd(window.data() + j), low));
    _mm_storeu_pd(windowed + j + 2, _mm_mul_pd(_mm_loadu_pd(window.data() + j + 2), high));
  };
  static_assert(kAudioWindowSize % 8 == 0);
  for (std::size_t j = 0; j < kAudioWindowSize; j += 8) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples.data() + j));
    // Each sample in the upper half of a 32-bit lane is the sample times 2^16.
    windowFour(j, _mm_unpacklo_epi16(zero, packed));
    windowFour(j + 4, _mm_unpackhi_epi16(zero, packed));
  }
#else
  (void)sum;
  const auto& window = hannWindow();
  for (std::size_t j = 0; j < kAudioWindowSize; ++j) windowed[j] = window[j] * (samples[j] * kSampleScale - mean);
#endif
}

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer() {
  input_ = fftw_alloc_real(kAudioWindowSize);
  output_ = fftw_alloc_complex(kAudioWindowSize / 2 + 1);
  if (input_ == nullptr || output_ == nullptr) {
    fftw_free(input_);
    fftw_free(output_);
    throw std::bad_alloc();
  }
  std::lock_guard lock(fftwPlannerMutex);
  plan_ = fftw_plan_dft_r2c_1d(kAudioWindowSize, input_, output_, FFTW_ESTIMATE);
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
  {
    std::lock_guard lock(fftwPlannerMutex);
    fftw_destroy_plan(plan_);
  }
  fftw_free(input_);
  fftw_free(output_);
}

MonoSpectrum SpectrumAnalyzer::analyzeMonoSpectrum(std::span<const std::int16_t> samples) {
  MonoSpectrum result;
  if (samples.size() != kAudioWindowSize) return result;

  // The energy about the mean is sum(s^2) - sum(s)^2 / 2048, scaled; both terms are exact in a
  // double.
  const auto [sum, sumOfSquares] = sumSamples(samples.first<kAudioWindowSize>());
  const double mean = static_cast<double>(sum) * kSampleScale / kAudioWindowSize;
  const double sumAsDouble = static_cast<double>(sum);
  const double energy = (static_cast<double>(sumOfSquares) - sumAsDouble * sumAsDouble / kAudioWindowSize) *
                        (kSampleScale * kSampleScale);

  const double rms = std::sqrt(energy / kAudioWindowSize);
  if (rms < kSilentRms) return result;

  windowSamples(samples.first<kAudioWindowSize>(), sum, mean, input_);
  fftw_execute(plan_);

  // |X| is at most 2048 here, so the plain root needs none of hypot's overflow care (and is
  // several times cheaper).
  double magnitudeTotal = 0;
  double weightedTotal = 0;
  const auto& ranges = audioBandRanges();
#if defined(__SSE2__)
  // Two bins at a time: their magnitudes and weighted magnitudes come out of the same operations
  // as in the plain loop (sqrtpd rounds as sqrt does; x / 2048 and x * 2^-11 are the same
  // number), the band maximum does not depend on the order, and the two totals still add the bins
  // one by one in ascending order, so every result is the same double. The two totals share a
  // register, {magnitude total, weighted total}, and take each bin's {magnitude, weighted} pair.
  const __m128d scale = _mm_set1_pd(1.0 / kAudioWindowSize);
  __m128d totals = _mm_setzero_pd();
  for (int k = 0; k < kAudioBandCount; ++k) {
    __m128d maxima = _mm_setzero_pd();
    int bin = ranges[k].first;
    for (; bin < ranges[k].last; bin += 2) {
      const __m128d first = _mm_loadu_pd(output_[bin]);
      const __m128d second = _mm_loadu_pd(output_[bin + 1]);
      const __m128d firstSquares = _mm_mul_pd(first, first);
      const __m128d secondSquares = _mm_mul_pd(second, second);
      // {re0^2 + im0^2, re1^2 + im1^2}
      const __m128d power =
          _mm_add_pd(_mm_unpacklo_pd(firstSquares, secondSquares), _mm_unpackhi_pd(firstSquares, secondSquares));
      const __m128d magnitude = _mm_mul_pd(_mm_sqrt_pd(power), scale);
      const __m128d weighted = _mm_mul_pd(magnitude, _mm_loadu_pd(&kBinFrequencies[bin]));
      maxima = _mm_max_pd(maxima, magnitude);
      totals =
          _mm_add_pd(_mm_add_pd(totals, _mm_unpacklo_pd(magnitude, weighted)), _mm_unpackhi_pd(magnitude, weighted));
    }
    if (bin == ranges[k].last) {
      // The odd bin out, in the low lane only.
      const __m128d value = _mm_loadu_pd(output_[bin]);
      const __m128d squares = _mm_mul_pd(value, value);
      const __m128d power = _mm_add_sd(squares, _mm_unpackhi_pd(squares, squares));
      const __m128d magnitude = _mm_mul_sd(_mm_sqrt_sd(power, power), scale);
      maxima = _mm_max_sd(maxima, magnitude);
      const __m128d weighted = _mm_mul_sd(magnitude, _mm_load_sd(&kBinFrequencies[bin]));
      totals = _mm_add_pd(totals, _mm_unpacklo_pd(magnitude, weighted));
    }
    const double maximum = _mm_cvtsd_f64(_mm_max_sd(maxima, _mm_unpackhi_pd(maxima, maxima)));
    result.bands[k] = std::min(1.0, std::sqrt(8 * maximum));
  }
  magnitudeTotal = _mm_cvtsd_f64(totals);
  weightedTotal = _mm_cvtsd_f64(_mm_unpackhi_pd(totals, totals));
#else
  for (int k = 0; k < kAudioBandCount; ++k) {
    double maximum = 0;
    for (int bin = ranges[k].first; bin <= ranges[k].last; ++bin) {
      const double re = output_[bin][0];
      const double im = output_[bin][1];
      const double magnitude = std::sqrt(re * re + im * im) / kAudioWindowSize;
      maximum = std::max(maximum, magnitude);
      magnitudeTotal += magnitude;
      weightedTotal += magnitude * (bin * kBinHz);
    }
    result.bands[k] = std::min(1.0, std::sqrt(8 * maximum));
  }
#endif
  if (magnitudeTotal > 0) {
    const double frequency = std::clamp(weightedTotal / magnitudeTotal, kAudioLowestHz, kAudioHighestHz);
    result.centroid = std::log(frequency / kAudioLowestHz) / std::log(200.0);
  }
  result.level = std::min(1.0, std::sqrt(4 * rms));
  return result;
}

AudioAnalysis SpectrumAnalyzer::analyzeStereoAudioBlock(std::span<const std::int16_t> left,
                                                        std::span<const std::int16_t> right) {
  AudioAnalysis a;
  if (left.size() != kAudioWindowSize || right.size() != kAudioWindowSize) return a;
  const MonoSpectrum l = analyzeMonoSpectrum(left);
  const MonoSpectrum r = analyzeMonoSpectrum(right);

  for (int i = 0; i < kAudioBandCount; ++i) a.Bands[i] = (l.bands[i] + r.bands[i]) * 0.5;
  a.Level = 0.5 * (l.level + r.level);
  if (a.Level > 0) a.Centroid = (l.centroid * l.level + r.centroid * r.level) / (l.level + r.level);
  const auto& regions = regionSpans();
  a.Bass = meanBandEnergy(regions.bass, a.Bands);
  a.LowMid = meanBandEnergy(regions.lowMid, a.Bands);
  a.HighMid = meanBandEnergy(regions.highMid, a.Bands);
  a.Treble = meanBandEnergy(regions.treble, a.Bands);
  a.LeftLevel = l.level;
  a.RightLevel = r.level;
  if (l.level + r.level > 0.0001) a.Balance = (r.level - l.level) / (l.level + r.level);
  return a;
}

}  // namespace quorvex
