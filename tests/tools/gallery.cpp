// SPDX-License-Identifier: MIT
// The gallery: every preset as the shipped renderers draw it, one row each, a few seconds of real
// frames as an SVG that plays in a browser (SMIL, no script, no other file). The sound forms hear
// the synthetic music the sound tests use, analysed by the real meter at fixed times, so every
// run draws the same picture; the first frame of every row is the still one a converter shows.
//
//   quorvex_gallery OUTPUT.svg       write the gallery
//   quorvex_gallery --check FILE     exit 1 unless FILE is exactly what the renderers draw now

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "audio/meter.hpp"
#include "audio/snapshot_source.hpp"
#include "audio/synthetic_audio.hpp"
#include "catalog/builtin_presets.hpp"
#include "engine/frame_timing.hpp"
#include "engine/random.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/test_signals.hpp"

namespace quorvex {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kColumns = 36;
// Frames shown: 3 s at 10 a second, each the display frame a 25 fps daemon draws at that moment.
constexpr int kShownFrames = 30;
constexpr int kShownPerSecond = 10;
constexpr int kDisplayFramesPerSecond = 25;
constexpr std::uint64_t kSeed = 0x6a11e27;
// The display frame the gallery starts at, 16 s into a run: there every row moves within the three
// seconds (domino topples, square draws a new pattern, bloom grows).
constexpr std::int64_t kFirstDisplayFrame = 400;
// The meter's normalisation settles over seconds; the sound rows start once it has.
constexpr milliseconds kWarmUp{3000};

constexpr int kRowHeight = 22;
constexpr int kTop = 56;
constexpr int kNameX = 12;
constexpr int kArtX = 220;
constexpr int kWidthPixels = kArtX + static_cast<int>(kColumns) * 10 + 16;

// A light kick, hi-hats from alternating sides and swells in every band group: the "music" of the
// sound rig, which moves every sound form.
const testing::MusicRecipe kMusic{
    .kick = 0.2, .hats = 0.6, .bassSwell = 1, .midSwell = 0.6, .highSwell = 0.6, .trebleSwell = 0.6};

std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The snapshots of the shown frames, one each, from the music fed through the real meter.
std::vector<AudioSnapshot> musicSnapshots() {
  AudioMeter meter;
  meter.setSensitivity(1.0);
  testing::MeterFeed feed(meter, testing::musicChannel(kMusic, 0), testing::musicChannel(kMusic, 1));
  const AudioTime start = feed.timeOfBlock(-2);
  std::vector<AudioSnapshot> snapshots;
  for (int frame = 0; frame < kShownFrames; ++frame) {
    const milliseconds at = kWarmUp + milliseconds(1000 * frame / kShownPerSecond);
    feed.until(at);
    snapshots.push_back(meter.snapshotAt(start + at));
  }
  return snapshots;
}

// One row: the art of every shown frame.
std::vector<std::string> rowFrames(const std::string& name, const std::vector<AudioSnapshot>& snapshots) {
  const AnimationFunc& render = presetRegistry.find(name)->second;
  std::vector<std::string> frames;
  for (int frame = 0; frame < kShownFrames; ++frame) {
    AudioSnapshot current = snapshots[static_cast<std::size_t>(frame)];
    soundSnapshotSource = [current] { return current; };
    const std::int64_t displayFrame = kFirstDisplayFrame + frame * kDisplayFramesPerSecond / kShownPerSecond;
    frames.push_back(render(kColumns, motionPhase(displayFrame)));
  }
  return frames;
}

// Each run of equal frames is one text element, visible only while its run plays; the first is
// visible without animation too, which is what a still rendering shows.
void appendRow(std::string& svg, int row, const std::string& name, const std::vector<std::string>& frames) {
  const int y = kTop + row * kRowHeight;
  const bool sound = isSoundPreset(name);
  svg += fmt::format("<text x=\"{}\" y=\"{}\" class=\"name\">{}{}</text>\n", kNameX, y, xmlEscaped(name),
                     sound ? " <tspan class=\"mark\">\u266A</tspan>" : "");
  const double duration = static_cast<double>(kShownFrames) / kShownPerSecond;
  std::size_t start = 0;
  while (start < frames.size()) {
    std::size_t end = start + 1;
    while (end < frames.size() && frames[end] == frames[start]) ++end;
    svg += fmt::format("<text x=\"{}\" y=\"{}\" class=\"art\"{}>{}", kArtX, y, start == 0 ? "" : " visibility=\"hidden\"",
                       xmlEscaped(frames[start]));
    if (start > 0 || end < frames.size()) {
      const auto key = [&](std::size_t frame) {
        return fmt::format("{:.4g}", static_cast<double>(frame) / static_cast<double>(frames.size()));
      };
      std::string times, values;
      if (start == 0) {
        times = fmt::format("0;{}", key(end));
        values = "visible;hidden";
      } else if (end == frames.size()) {
        times = fmt::format("0;{}", key(start));
        values = "hidden;visible";
      } else {
        times = fmt::format("0;{};{}", key(start), key(end));
        values = "hidden;visible;hidden";
      }
      svg += fmt::format(
          "<animate attributeName=\"visibility\" calcMode=\"discrete\" dur=\"{}s\" repeatCount=\"indefinite\" "
          "keyTimes=\"{}\" values=\"{}\"/>",
          duration, times, values);
    }
    svg += "</text>\n";
    start = end;
  }
}

std::string gallery() {
  registerBuiltinPresets();
  animationSeed = kSeed;
  const std::vector<AudioSnapshot> snapshots = musicSnapshots();

  std::vector<std::string> names;
  for (const auto& [name, renderer] : presetRegistry) names.push_back(name);
  const int height = kTop + static_cast<int>(names.size()) * kRowHeight;
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "xml:space=\"preserve\">\n"
      "<!-- Written by quorvex_gallery (scripts/gallery.sh) from the shipped renderers: {2} columns, seed {3:#x}, "
      "{4} frames at {5} a second; the sound forms (\u266A) hear the sound tests' synthetic music. -->\n"
      "<style>text{{font-family:'DejaVu Sans Mono','FreeMono','Unifont',monospace;font-size:15px}}"
      ".name{{fill:#c8c8d0}}.mark{{fill:#f0a0c0}}.art{{fill:#9fe0c8}}.title{{fill:#ffffff;font-weight:bold}}</style>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#1c1c26\"/>\n"
      "<text x=\"{6}\" y=\"26\" class=\"title\">quorvex presets</text>\n",
      kWidthPixels, height, kColumns, kSeed, kShownFrames, kShownPerSecond, kNameX);
  for (std::size_t row = 0; row < names.size(); ++row) {
    appendRow(svg, static_cast<int>(row), names[row], rowFrames(names[row], snapshots));
  }
  svg += "</svg>\n";
  return svg;
}

int run(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && !arguments[0].starts_with("-")) {
    std::ofstream out{std::string(arguments[0]), std::ios::binary};
    out << gallery();
    return out ? 0 : 1;
  }
  if (arguments.size() == 2 && arguments[0] == "--check") {
    std::ifstream in{std::string(arguments[1]), std::ios::binary};
    const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (committed == gallery()) return 0;
    std::fprintf(stderr, "%.*s is not what the renderers draw now: run scripts/gallery.sh and commit the result\n",
                 static_cast<int>(arguments[1].size()), arguments[1].data());
    return 1;
  }
  std::fputs("usage: quorvex_gallery OUTPUT.svg | --check FILE\n", stderr);
  return 2;
}

}  // namespace
}  // namespace quorvex

int main(int argc, char** argv) { return quorvex::run(argc, argv); }
