// SPDX-License-Identifier: MIT
#include "audio/sound_response.hpp"

#include <algorithm>
#include <cmath>

#include "audio/snapshot_source.hpp"
#include "common/numeric.hpp"
#include "settings/settings.hpp"

namespace quorvex {

namespace {

// Turns a raw audio snapshot into the gentler one that sound presets draw from. The snapshot is
// first scaled by the motion setting and then calmed: bands are smoothed over their neighbours,
// levels bent by power curves and onsets thinned to one per region. PinnedSoundFrame stores the
// raw and the calmed form and sets a thread-local pointer, which the snapshot getters check before
// they ask the source.
constexpr std::chrono::nanoseconds kBeatPulseLength = std::chrono::milliseconds(520);

std::int64_t validOnsetCount(const AudioSnapshot& s) {
  return std::clamp<std::int64_t>(s.OnsetCount, 0, kMaxSnapshotOnsets);
}

thread_local const PinnedSoundFrame* pinnedFrame = nullptr;

// Scaling comes first because calming is not linear: an onset scaled to 0 is dropped, while one
// left above 0 comes out at 0.45 or more.
AudioSnapshot soundSnapshotOf(const AudioSnapshot& raw) {
  return calmSoundSnapshot(scaleAudioSnapshot(raw, audioSettings.motion));
}

}  // namespace

// outer_ keeps the frame pinned before this one for the destructor to put back, so nested frames
// must end in reverse order, on the thread that made them.
PinnedSoundFrame::PinnedSoundFrame(const AudioSnapshot& raw)
    : raw_(raw), calm_(soundSnapshotOf(raw)), outer_(pinnedFrame) {
  pinnedFrame = this;
}

PinnedSoundFrame::~PinnedSoundFrame() { pinnedFrame = outer_; }

AudioSnapshot currentSoundSnapshot() {
  return pinnedFrame != nullptr ? pinnedFrame->calm() : soundSnapshotOf(soundSnapshotSource());
}

AudioSnapshot rawSoundSnapshot() { return pinnedFrame != nullptr ? pinnedFrame->raw() : soundSnapshotSource(); }

bool rawSoundSnapshotActive() {
  return pinnedFrame != nullptr ? pinnedFrame->raw().Active : soundSnapshotSource().Active;
}

const AudioSnapshot* pinnedSoundSnapshot() noexcept { return pinnedFrame != nullptr ? &pinnedFrame->calm() : nullptr; }

bool sameAudioVisual(const AudioSnapshot& a, const AudioSnapshot& b) {
  return a.Revision == b.Revision && a.CaptureAvailable == b.CaptureAvailable && a.Active == b.Active;
}

// Centroid and Balance stay as they are, being positions rather than strengths. With a factor of
// 2, 0.3 becomes 0.6 and 0.7 stops at 1.
AudioSnapshot scaleAudioSnapshot(AudioSnapshot s, double factor) {
  const auto scale = [factor](double& value) { value = std::min(1.0, value * factor); };
  for (double* value :
       {&s.Level, &s.Bass, &s.LowMid, &s.HighMid, &s.Treble, &s.LeftLevel, &s.RightLevel, &s.SpectralFlux, &s.Peak}) {
    scale(*value);
  }
  for (double& band : s.Bands) scale(band);
  for (std::int64_t i = 0; i < validOnsetCount(s); ++i) scale(s.Onsets[i].Strength);
  return s;
}

double calmSoundEnergy(double x) { return std::pow(std::clamp(x, 0.0, 1.0), 0.82); }
double calmSoundBandEnergy(double x) { return std::min(1.0, 2 * std::pow(std::clamp(x, 0.0, 1.0), 0.82)); }
double calmSoundTransient(double x) { return std::pow(std::clamp(x, 0.0, 1.0), 0.72); }

std::pair<std::array<AudioOnset, kMaxSnapshotOnsets>, std::int64_t> calmSoundOnsets(const AudioSnapshot& s) {
  std::array<std::optional<AudioOnset>, 3> slots;
  for (std::int64_t i = 0; i < validOnsetCount(s); ++i) {
    const AudioOnset& onset = s.Onsets[i];
    const auto region = static_cast<std::size_t>(onset.Region);
    if (region >= slots.size() || onset.Strength <= 0) continue;
    // A repeated ID keeps the entry met first.
    if (slots[region] && slots[region]->ID >= onset.ID) continue;
    AudioOnset calmed = onset;
    // Faint onsets stay visible: strength 0.25 gives 0.45 + 0.5 * 0.37, about 0.63, and strength 1
    // gives 0.95.
    calmed.Strength = std::min(0.95, 0.45 + 0.5 * calmSoundTransient(onset.Strength));
    slots[region] = calmed;
  }
  std::array<AudioOnset, kMaxSnapshotOnsets> onsets{};
  std::int64_t count = 0;
  for (const auto& slot : slots) {
    if (!slot) continue;
    // Insert in ID order; there are at most three.
    std::int64_t at = count++;
    for (; at > 0 && onsets[at - 1].ID > slot->ID; --at) onsets[at] = onsets[at - 1];
    onsets[at] = *slot;
  }
  return {onsets, count};
}

AudioSnapshot calmSoundSnapshot(AudioSnapshot s) {
  // Smoothing needs the original neighbours while Bands is overwritten. Before the curve, a lone
  // 0.4 leaves 0.2 in its own band and 0.1 on either side; an edge band stands in for its missing
  // neighbour.
  const std::array<double, kAudioBandCount> raw = s.Bands;
  for (int i = 0; i < kAudioBandCount; ++i) {
    const double below = raw[std::max(i - 1, 0)];
    const double above = raw[std::min(i + 1, kAudioBandCount - 1)];
    s.Bands[i] = calmSoundBandEnergy((below + 2 * raw[i] + above) / 4);
  }
  s.Level = calmSoundEnergy(s.Level);
  s.LeftLevel = calmSoundEnergy(s.LeftLevel);
  s.RightLevel = calmSoundEnergy(s.RightLevel);
  s.Bass = calmSoundBandEnergy(s.Bass);
  s.LowMid = calmSoundBandEnergy(s.LowMid);
  s.HighMid = calmSoundBandEnergy(s.HighMid);
  s.Treble = calmSoundBandEnergy(s.Treble);
  s.SpectralFlux = calmSoundTransient(s.SpectralFlux);
  s.Peak = calmSoundTransient(s.Peak);
  s.Balance = 0.7 * std::clamp(s.Balance, -1.0, 1.0);
  // Without the test, an idle centroid of 0 would become 0.09 and an all-zero snapshot would not
  // stay all zero.
  if (s.Active) s.Centroid = 0.5 + 0.82 * (std::clamp(s.Centroid, 0.0, 1.0) - 0.5);
  std::tie(s.Onsets, s.OnsetCount) = calmSoundOnsets(s);
  return s;
}

std::optional<AudioOnset> newestSoundOnset(const AudioSnapshot& s, AudioRegion region) {
  std::optional<AudioOnset> newest;
  for (std::int64_t i = 0; i < validOnsetCount(s); ++i) {
    const AudioOnset& onset = s.Onsets[i];
    if (onset.Region == region && (!newest || onset.ID > newest->ID)) newest = onset;
  }
  return newest;
}

// A newer general onset takes over the pulse at once. At an age of 260 ms progress is 0.5 and half
// the strength is left.
double soundBeatPulse(const AudioSnapshot& s) {
  const std::optional<AudioOnset> onset = newestSoundOnset(s, AudioRegion::general);
  if (!onset || onset->Age < std::chrono::nanoseconds::zero() || onset->Age >= kBeatPulseLength) return 0;
  const double progress = static_cast<double>(onset->Age.count()) / static_cast<double>(kBeatPulseLength.count());
  return (1 - smoothstep(progress)) * onset->Strength;
}

}  // namespace quorvex
