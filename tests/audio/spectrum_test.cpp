// SPDX-License-Identifier: MIT
#include <complex>
#include <memory>

#include <fftw3.h>
#include <gtest/gtest.h>

#include "audio/band_layout.hpp"
#include "audio/spectrum_analyzer.hpp"
#include "synthetic_audio.hpp"

namespace quorvex {
namespace {

using testing::silence;
using testing::sine;
using testing::window;

TEST(BandLayout, RangesFollowTheClosedFormula) {
  const auto& ranges = audioBandRanges();
  for (int band = 0; band <= 9; ++band) {
    EXPECT_EQ(ranges[band].first, band + 3) << band;
    EXPECT_EQ(ranges[band].last, band + 3) << band;
  }
  struct expected {
    int band, first, last;
  };
  for (const expected e : {expected{10, 13, 14}, {11, 15, 17}, {16, 34, 39}, {24, 125, 147}, {31, 398, 469}}) {
    EXPECT_EQ(ranges[e.band].first, e.first) << e.band;
    EXPECT_EQ(ranges[e.band].last, e.last) << e.band;
  }
  for (int band = 1; band < kAudioBandCount; ++band) {
    EXPECT_EQ(ranges[band].first, ranges[band - 1].last + 1) << "bands tile the bins without gaps";
  }
}

TEST(BandLayout, CentresAndRegions) {
  EXPECT_NEAR(audioBandCenter(0), 59.7, 0.05);
  EXPECT_NEAR(audioBandCenter(31), 10130, 5);
  // Bands 0-8 are the bass region, 26-31 the high one.
  EXPECT_LT(audioBandCenter(8), 250);
  EXPECT_GE(audioBandCenter(9), 250);
  EXPECT_LT(audioBandCenter(25), 4000);
  EXPECT_GE(audioBandCenter(26), 4000);

  std::array<double, kAudioBandCount> bands{};
  for (int i = 0; i < kAudioBandCount; ++i) bands[i] = i;
  EXPECT_DOUBLE_EQ(aggregateBandEnergy(55, 250, bands), 4.0);       // mean of 0..8
  EXPECT_DOUBLE_EQ(aggregateBandEnergy(4000, 11000, bands), 28.5);  // mean of 26..31
  EXPECT_DOUBLE_EQ(aggregateBandEnergy(20, 50, bands), 0.0);
}

// The frequency in the middle of a band's bins, so that the sine sits on the band and not on an
// edge shared with its neighbour.
double bandMiddleHz(int band) {
  const auto range = audioBandRanges()[band];
  return (range.first + range.last) / 2.0 * kAudioSampleRate / kAudioWindowSize;
}

TEST(SpectrumAnalyzer, SinesLightTheirOwnBand) {
  SpectrumAnalyzer analyzer;
  for (const int band : {0, 4, 9, 12, 17, 21, 26, 31}) {
    const auto samples = window(sine(bandMiddleHz(band), 0.05), 0);
    const MonoSpectrum spectrum = analyzer.analyzeMonoSpectrum(samples);
    EXPECT_EQ(testing::loudestBand(spectrum.bands), band) << bandMiddleHz(band) << " Hz";
    // A sine is narrow: bands two away see only leakage.
    for (const int far : {band - 3, band + 3}) {
      if (far >= 0 && far < kAudioBandCount) {
        EXPECT_LT(spectrum.bands[far], 0.5 * spectrum.bands[band]) << band;
      }
    }
    EXPECT_NEAR(spectrum.level, std::sqrt(4 * 0.05 / std::sqrt(2.0)), 0.005);
  }
}

TEST(SpectrumAnalyzer, OneKilohertzAtFullScale) {
  SpectrumAnalyzer analyzer;
  const auto tone = window(sine(1000), 0);
  const AudioAnalysis a = analyzer.analyzeStereoAudioBlock(tone, tone);
  EXPECT_EQ(testing::loudestBand(a.Bands), 17);
  EXPECT_DOUBLE_EQ(a.Bands[17], 1.0);  // sqrt(8 * magnitude) saturates
  EXPECT_DOUBLE_EQ(a.Level, 1.0);      // sqrt(4 * rms) saturates for a full-scale sine
  EXPECT_NEAR(a.Centroid, std::log(1000.0 / 55) / std::log(200.0), 0.08);
  EXPECT_DOUBLE_EQ(a.Balance, 0.0);
  EXPECT_GT(a.LowMid, 0.0);
  EXPECT_DOUBLE_EQ(a.LeftLevel, a.RightLevel);
}

TEST(SpectrumAnalyzer, BandValueOfASineOnABin) {
  // A sine of amplitude A on bin 43 has the magnitude A/2 * (window mean 1/2) after the 1/2048
  // scaling, so its band reads sqrt(8 * A/4).
  SpectrumAnalyzer analyzer;
  const double amplitude = 0.05;
  const MonoSpectrum spectrum = analyzer.analyzeMonoSpectrum(window(sine(43 * 23.4375, amplitude), 0));
  EXPECT_NEAR(spectrum.bands[17], std::sqrt(8 * amplitude / 4), 0.002);
}

TEST(SpectrumAnalyzer, MagnitudesMatchADirectTransform) {
  // The FFTW plan must give the magnitudes of X[k] = sum x[j] e^{-2 pi i jk/n} of the windowed,
  // mean-free samples, scaled by 1/2048; check a few bands against a direct sum.
  SpectrumAnalyzer analyzer;
  const auto mixture = [](std::int64_t n) {
    return 0.3 * std::sin(0.05 * double(n)) + 0.2 * std::sin(0.61 * double(n) + 1) + 0.05;
  };
  const auto samples = window(mixture, 0);
  const MonoSpectrum spectrum = analyzer.analyzeMonoSpectrum(samples);

  double mean = 0;
  for (const auto s : samples) mean += s / 32768.0;
  mean /= kAudioWindowSize;
  for (const int band : {3, 16, 29}) {
    double maximum = 0;
    for (int bin = audioBandRanges()[band].first; bin <= audioBandRanges()[band].last; ++bin) {
      std::complex<double> sum;
      for (int j = 0; j < kAudioWindowSize; ++j) {
        const double windowed = (0.5 - 0.5 * std::cos(2 * std::numbers::pi * j / 2047)) * (samples[j] / 32768.0 - mean);
        sum += windowed * std::polar(1.0, -2 * std::numbers::pi * double(j) * bin / kAudioWindowSize);
      }
      maximum = std::max(maximum, std::abs(sum) / kAudioWindowSize);
    }
    EXPECT_NEAR(spectrum.bands[band], std::min(1.0, std::sqrt(8 * maximum)), 1e-9) << band;
  }
}

// The analysis written out one sample and one bin at a time, through a transform plan of the same
// kind as the analyser's. Its window may differ from the analyser's in the last place (the
// compiler may fold the analyser's table with a correctly rounded cosine), so the two agree to
// rounding, not to the bit.
MonoSpectrum plainSpectrum(const std::vector<std::int16_t>& samples) {
  const std::unique_ptr<double, decltype(&fftw_free)> input(fftw_alloc_real(kAudioWindowSize), fftw_free);
  const std::unique_ptr<fftw_complex, decltype(&fftw_free)> output(fftw_alloc_complex(kAudioWindowSize / 2 + 1),
                                                                   fftw_free);
  const std::unique_ptr<fftw_plan_s, decltype(&fftw_destroy_plan)> plan(
      fftw_plan_dft_r2c_1d(kAudioWindowSize, input.get(), output.get(), FFTW_ESTIMATE), fftw_destroy_plan);
  std::int64_t sum = 0;
  for (const auto s : samples) sum += s;
  const double mean = static_cast<double>(sum) / 32768 / kAudioWindowSize;
  for (int j = 0; j < kAudioWindowSize; ++j) {
    input.get()[j] = (0.5 - 0.5 * std::cos(2 * std::numbers::pi * j / 2047)) * (samples[j] / 32768.0 - mean);
  }
  fftw_execute(plan.get());

  MonoSpectrum spectrum;
  double magnitudeTotal = 0;
  double weightedTotal = 0;
  for (int band = 0; band < kAudioBandCount; ++band) {
    double maximum = 0;
    for (int bin = audioBandRanges()[band].first; bin <= audioBandRanges()[band].last; ++bin) {
      const double re = output.get()[bin][0];
      const double im = output.get()[bin][1];
      const double magnitude = std::sqrt(re * re + im * im) / kAudioWindowSize;
      maximum = std::max(maximum, magnitude);
      magnitudeTotal += magnitude;
      weightedTotal += magnitude * (bin * 23.4375);
    }
    spectrum.bands[band] = std::min(1.0, std::sqrt(8 * maximum));
  }
  spectrum.centroid = std::log(std::clamp(weightedTotal / magnitudeTotal, 55.0, 11000.0) / 55) / std::log(200.0);
  return spectrum;
}

// The analyser windows eight samples and measures two bins at a time; it must still count every
// sample and every bin once, in both lanes and in the odd bin a band ends on. A bin left out or
// counted twice moves a band or the centroid by far more than rounding.
TEST(SpectrumAnalyzer, BandsAndCentroidMatchThePlainLoops) {
  std::vector<std::int16_t> noise(kAudioWindowSize);
  std::uint64_t state = 1;
  for (auto& sample : noise) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    sample = static_cast<std::int16_t>(state >> 48);  // the whole range, -32768 included
  }
  const auto mixture = [](std::int64_t n) {
    return 0.3 * std::sin(0.05 * double(n)) + 0.2 * std::sin(0.61 * double(n) + 1) + 0.05;
  };
  ASSERT_EQ(audioBandRanges()[11].first, 15);
  ASSERT_EQ(audioBandRanges()[11].last, 17);
  const struct {
    const char* name;
    std::vector<std::int16_t> samples;
  } cases[] = {
      {"a sine on the last bin of a band of three", window(sine(17 * 23.4375, 0.2), 0)},
      {"a sine on the last bin of the top band", window(sine(469 * 23.4375, 0.2), 0)},
      {"noise over the whole sample range", noise},
      {"two sines over an offset", window(mixture, 0)},
  };
  SpectrumAnalyzer analyzer;
  for (const auto& c : cases) {
    const MonoSpectrum expected = plainSpectrum(c.samples);
    const MonoSpectrum actual = analyzer.analyzeMonoSpectrum(c.samples);
    for (int band = 0; band < kAudioBandCount; ++band) {
      EXPECT_NEAR(actual.bands[band], expected.bands[band], 1e-9 * expected.bands[band]) << c.name << ", band " << band;
    }
    EXPECT_NEAR(actual.centroid, expected.centroid, 1e-9 * expected.centroid) << c.name;
  }
}

// The level comes from integer sums of the samples; at the ends of the range a pair of squares
// fills 32 bits exactly, and a sum that wrapped would give a wrong level or none at all.
TEST(SpectrumAnalyzer, LevelAtTheEndsOfTheSampleRange) {
  const auto referenceLevel = [](const std::vector<std::int16_t>& samples) {
    double mean = 0;
    for (const auto s : samples) mean += s / 32768.0;
    mean /= kAudioWindowSize;
    double energy = 0;
    for (const auto s : samples) energy += (s / 32768.0 - mean) * (s / 32768.0 - mean);
    const double rms = std::sqrt(energy / kAudioWindowSize);
    return rms < 0.0008 ? 0.0 : std::min(1.0, std::sqrt(4 * rms));
  };
  std::vector<std::int16_t> lowest(kAudioWindowSize, -32768);
  std::vector<std::int16_t> fullSwing(kAudioWindowSize);
  std::vector<std::int16_t> pairsOfLowest(kAudioWindowSize);
  std::vector<std::int16_t> ramp(kAudioWindowSize);
  for (std::size_t j = 0; j < kAudioWindowSize; ++j) {
    fullSwing[j] = j % 2 == 0 ? -32768 : 32767;
    pairsOfLowest[j] = j < 8 || (j >= 1000 && j < 1002) ? -32768 : static_cast<std::int16_t>((j * 7919) % 601) - 300;
    ramp[j] = static_cast<std::int16_t>(static_cast<int>(j) * 2 - 2048);
  }
  const struct {
    const char* name;
    const std::vector<std::int16_t>& samples;
    double level;
  } cases[] = {
      {"every sample -32768 is a DC level: silence", lowest, 0.0},
      {"full swing saturates", fullSwing, 1.0},
      {"pairs of -32768 among quiet noise", pairsOfLowest, referenceLevel(pairsOfLowest)},
      {"a quiet ramp", ramp, referenceLevel(ramp)},
  };
  SpectrumAnalyzer analyzer;
  for (const auto& c : cases) {
    EXPECT_NEAR(analyzer.analyzeMonoSpectrum(c.samples).level, c.level, 1e-12) << c.name;
  }
  EXPECT_GT(referenceLevel(pairsOfLowest), 0.3);  // the fixture is loud enough to be measured
  EXPECT_LT(referenceLevel(pairsOfLowest), 1.0);  // and not saturated
}

TEST(SpectrumAnalyzer, SilenceAndMalformedWindows) {
  SpectrumAnalyzer analyzer;
  const auto quiet = window(sine(1000, 0.0009), 0);  // rms about 0.00064, below 0.0008
  const MonoSpectrum silent = analyzer.analyzeMonoSpectrum(quiet);
  EXPECT_EQ(silent.level, 0);
  EXPECT_EQ(silent.centroid, 0);
  EXPECT_EQ(testing::loudestBand(silent.bands), 0);
  EXPECT_EQ(silent.bands[0], 0);

  // A constant offset is removed with the mean: a DC level alone is silence.
  const auto offset = window([](std::int64_t) { return 0.5; }, 0);
  EXPECT_EQ(analyzer.analyzeMonoSpectrum(offset).level, 0);

  const auto tone = window(sine(1000), 0);
  const std::vector<std::int16_t> shortWindow(2047, 1000);
  const AudioAnalysis malformed = analyzer.analyzeStereoAudioBlock(tone, shortWindow);
  EXPECT_EQ(malformed.Level, 0);
  EXPECT_EQ(malformed.Bands[17], 0);
}

TEST(SpectrumAnalyzer, BalanceFollowsTheLouderChannel) {
  SpectrumAnalyzer analyzer;
  const auto tone = window(sine(440, 0.5), 0);
  const auto none = window(silence(), 0);
  const AudioAnalysis right = analyzer.analyzeStereoAudioBlock(none, tone);
  EXPECT_DOUBLE_EQ(right.Balance, 1.0);
  EXPECT_EQ(right.LeftLevel, 0);
  EXPECT_DOUBLE_EQ(right.Level, 0.5 * right.RightLevel);
  // The centroid is the level-weighted mean: the silent side does not pull it to 0.
  EXPECT_DOUBLE_EQ(right.Centroid, analyzer.analyzeMonoSpectrum(tone).centroid);

  const AudioAnalysis left = analyzer.analyzeStereoAudioBlock(tone, none);
  EXPECT_DOUBLE_EQ(left.Balance, -1.0);
  const AudioAnalysis nothing = analyzer.analyzeStereoAudioBlock(none, none);
  EXPECT_EQ(nothing.Balance, 0);
  EXPECT_EQ(nothing.Centroid, 0);
}

}  // namespace
}  // namespace quorvex
