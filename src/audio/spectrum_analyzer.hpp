// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "audio/band_layout.hpp"

struct fftw_plan_s;

namespace quorvex {

// One channel of one block: its bands, loudness and spectral centroid.
struct MonoSpectrum {
  std::array<double, kAudioBandCount> bands{};
  double level = 0;
  double centroid = 0;
};

// The analysis of one stereo block; the fields mirror the first ones of AudioSnapshot.
struct AudioAnalysis {
  std::array<double, kAudioBandCount> Bands{};
  double Level = 0;
  double Bass = 0;
  double LowMid = 0;
  double HighMid = 0;
  double Treble = 0;
  double Centroid = 0;
  double LeftLevel = 0;
  double RightLevel = 0;
  double Balance = 0;
};

// The spectral analysis of 2048-sample windows through one FFTW real-to-complex plan, made once
// per analyser. Not for concurrent use: it transforms in its own buffers.
class SpectrumAnalyzer {
 public:
  SpectrumAnalyzer();
  ~SpectrumAnalyzer();
  SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
  SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

  // Expects exactly 2048 samples.
  MonoSpectrum analyzeMonoSpectrum(std::span<const std::int16_t> samples);
  // All zero unless both windows hold exactly 2048 samples.
  AudioAnalysis analyzeStereoAudioBlock(std::span<const std::int16_t> left, std::span<const std::int16_t> right);

 private:
  double* input_ = nullptr;
  double (*output_)[2] = nullptr;  // FFTW's complex layout: {re, im}
  fftw_plan_s* plan_ = nullptr;
};

}  // namespace quorvex
