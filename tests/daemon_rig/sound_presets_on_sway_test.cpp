// SPDX-License-Identifier: MIT
// Every sound preset in the real daemon on a real headless Sway, listening through parec to a
// real PulseAudio server whose null sink plays music-like test signals: with a signal the
// focused title changes on most frames and shows the preset's audio-only mark; in silence it
// shows none and changes no faster than the plain sibling's phase steps.
//
// The daemon runs at 5 frames a second. The meter smooths every value over 190 ms (720 ms as it
// falls), so at 25 fps a preset whose sound form switches on thresholds (braid_sound, bloom_sound)
// rightly holds a picture for several frames; at 5 fps each frame meets fresher analysis. The
// plain sibling's bound does not depend on the rate: its phase moves by `motion` (0.22) per frame,
// so it can change on at most about a quarter of the frames.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "daemon_rig/daemon_rig_fixture.hpp"
#include "support/pulse_server.hpp"
#include "support/rig_process.hpp"
#include "support/sound_marks.hpp"
#include "support/test_signals.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::DaemonOnRealSway;
using testing::MusicRecipe;
using testing::PulseServer;
using testing::readFile;
using testing::RigProcess;
using testing::SentTitleCommand;
using testing::SoundMark;
using testing::titleCommandsFrom;

constexpr int kFps = 5;
constexpr auto kSilence = 3s;
constexpr auto kWarmUp = 2500ms;  // the meter's warm-up fade ends at 600 ms, onsets count from then
constexpr auto kListening = 6s;
// The window's own title, so that the art can be cut from the title format after it.
constexpr std::string_view kWindowTitle = "sound-rig";

struct NamedSignal {
  std::string_view name;
  MusicRecipe recipe;
};

// music: a light kick, hi-hats alternating between the sides and swells in every band group;
// drums: a heavy kick and loud hi-hats, broadband onsets only; bright: hi-hats over broad
// treble swells; shimmer: the treble swells alone.
const NamedSignal kSignals[] = {
    {"music", {.kick = 0.2, .hats = 0.6, .bassSwell = 1, .midSwell = 0.6, .highSwell = 0.6, .trebleSwell = 0.6}},
    {"drums", {.kick = 0.8, .hats = 1}},
    {"bright", {.hats = 0.6, .trebleSwell = 1, .sharpness = 2}},
    {"shimmer", {.trebleSwell = 1, .sharpness = 2}},
};

struct SoundRow {
  std::string_view preset;
  std::string_view signal;
  std::string_view why;  // when the signal is not `music`
};

const SoundRow kRows[] = {
    {"aurora_sound", "music", ""},
    {"bloom_sound", "music", ""},
    {"braid_sound", "music", ""},
    {"circuit_sound", "shimmer", "its spark needs the treble above 0.55, which only the treble alone holds there"},
    {"comet_sound", "music", ""},
    {"constellation_sound", "drums", "its points and shooting star need strong broadband onsets and flux"},
    {"domino_sound", "drums", "its cascades start at onsets"},
    {"glitch_sound", "drums", "its tears follow the flux"},
    {"loom_sound", "music", ""},
    {"radar_sound", "bright", "its dots need treble, its echoes onsets"},
    {"ribbon_sound", "bright", "its sparks need the treble above 0.46"},
    {"ripples_sound", "music", ""},
    {"smileys_sound", "drums", "its loud dots and cheering face follow strong beats"},
    {"spectrum_sound", "drums", "broadband bursts lift every bar of the analyser"},
    {"spline_sound", "drums", "its thickening and solid tracer follow general onsets"},
    {"square_sound", "music", ""},
    {"wave_sound", "bright", "its sparkles need treble, its surges onsets"},
};

// The art: what follows the window's title in the quoted format.
std::u32string artOf(const std::string& format) {
  const std::string after = std::string(kWindowTitle) + " ";
  const std::size_t at = format.find(after);
  if (at == std::string::npos) return {};
  std::string art = format.substr(at + after.size());
  if (!art.empty() && art.back() == '"') art.pop_back();
  return decodeUtf8(art);
}

// Whether `pid` has a child process whose name is `name`.
bool hasChildNamed(pid_t pid, const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string process = entry.path().filename().string();
    if (process.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (stat.find("(" + name + ") ") == std::string::npos) continue;
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == pid) return true;
  }
  return false;
}

struct Listened {
  std::size_t frames = 0;         // frames the daemon drew in the window, by its frame rate
  std::size_t changes = 0;        // of which changed the focused title
  std::size_t marked = 0;         // titles whose art shows the preset's mark
  std::set<char32_t> markGlyphs;  // the audio-only glyphs seen
};

// The focused window's titles sent in [from, to), judged against the title sent before each.
Listened listen(const std::vector<SentTitleCommand>& commands, std::int64_t window, Clock::time_point from,
                Clock::time_point to, const SoundMark& mark) {
  Listened result;
  result.frames = static_cast<std::size_t>(std::chrono::duration<double>(to - from).count() * kFps + 0.5);
  std::string previous;
  for (const SentTitleCommand& command : commands) {
    if (command.id != window) continue;
    if (command.at >= from && command.at < to) {
      if (command.format != previous) ++result.changes;
      const std::u32string art = artOf(command.format);
      if (testing::showsSoundMark(mark, art)) ++result.marked;
      for (const char32_t glyph : art) {
        if (mark.glyphs.find(glyph) != std::u32string_view::npos) result.markGlyphs.insert(glyph);
      }
    }
    previous = command.format;
  }
  return result;
}

std::string glyphList(const std::set<char32_t>& glyphs) {
  std::u32string text(glyphs.begin(), glyphs.end());
  return encodeUtf8(text);
}

// One test a preset, each with its own Sway and PulseAudio, so that CTest can run them side by side.
class SoundPresetsOnSway : public DaemonOnRealSway, public ::testing::WithParamInterface<SoundRow> {};

TEST_P(SoundPresetsOnSway, DancesToMusicAndShowsNoMarkInSilence) {
  const SoundRow& row = GetParam();
  const SoundMark* mark = testing::soundMarkOf(row.preset);
  ASSERT_NE(mark, nullptr);
  const auto signal = std::find_if(std::begin(kSignals), std::end(kSignals),
                                   [&](const NamedSignal& candidate) { return candidate.name == row.signal; });
  ASSERT_NE(signal, std::end(kSignals)) << row.signal;

  SwayRigOptions options;
  options.idleWindows = 0;
  options.windowCommands = {"printf '\\033]2;" + std::string(kWindowTitle) + "\\007'; exec sleep 2147483647"};
  startRig(options);
  if (HasFatalFailure()) return;
  const auto windows = testing::footWindows(*rig);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(windows[0].name, kWindowTitle);
  const std::int64_t window = windows[0].id;

  // The server, the players and the daemon's parec all run as the rig user in its runtime
  // directory, and none may start a server of its own.
  const fs::path clientConfig = shared.path() / "client.conf";
  std::ofstream(clientConfig) << "autospawn = no\n";
  fs::permissions(clientConfig, fs::perms(0644));
  const std::string noAutospawn = "PULSE_CLIENTCONFIG=" + clientConfig.string();
  PulseServer pulse({"bash", SwayRig::scriptPath(), "run", rig->directory(), "env", noAutospawn},
                    (shared.path() / "pulseaudio.log").string());
  ASSERT_TRUE(pulse.waitReady()) << readFile(pulse.log());

  const auto seconds = std::chrono::duration<double>(kWarmUp + kListening + 2s).count();
  const fs::path wav = shared.path() / (std::string(signal->name) + ".wav");
  ASSERT_TRUE(testing::writeMusicWav(wav.string(), signal->recipe, seconds)) << wav;
  fs::permissions(wav, fs::perms(0644));

  auto daemon = startDaemon({"--preset", std::string(row.preset), "--fps", std::to_string(kFps)}, {noAutospawn});
  const pid_t pid = daemon->pid();
  ASSERT_TRUE(waitFor([&] { return !titleCommandsFrom(proxy->messages(), pid).empty(); }, 10s)) << daemon->output();
  // The premise of the silent window: the capture runs and hears nothing, rather than being
  // absent (which also draws the plain sibling).
  ASSERT_TRUE(waitFor([&] { return hasChildNamed(pid, "parec"); }, 10s)) << "no parec under the daemon";
  std::this_thread::sleep_for(1s);

  const Clock::time_point silentFrom = Clock::now();
  std::this_thread::sleep_for(kSilence);
  const Clock::time_point silentTo = Clock::now();

  Clock::time_point loudFrom, loudTo;
  {
    RigProcess player(pulse.command({"paplay", wav.string()}), (shared.path() / "paplay.log").string());
    std::this_thread::sleep_for(kWarmUp);
    loudFrom = Clock::now();
    std::this_thread::sleep_for(kListening);
    loudTo = Clock::now();
    EXPECT_EQ(player.waitExit(0ms), -1) << "the player stopped early: " << readFile(shared.path() / "paplay.log");
  }
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(daemon->waitExit(5000), 0);
  EXPECT_EQ(daemon->output(), "") << "the daemon complained";

  const auto commands = titleCommandsFrom(proxy->messages(), pid);
  const Listened silent = listen(commands, window, silentFrom, silentTo, *mark);
  const Listened loud = listen(commands, window, loudFrom, loudTo, *mark);
  std::cout << row.preset << " (" << row.signal << "): changed on " << loud.changes << " of " << loud.frames
            << " frames, mark in " << loud.marked << " [" << glyphList(loud.markGlyphs) << "]; silence: changed on "
            << silent.changes << " of " << silent.frames << ", mark in " << silent.marked << "\n";

  // Most frames differ while the music plays; in silence only the phase steps change the art.
  EXPECT_GE(10 * loud.changes, 6 * loud.frames) << "the title does not follow the music";
  EXPECT_LE(10 * silent.changes, 4 * silent.frames) << "the title moves faster than its plain sibling";
  EXPECT_EQ(silent.marked, 0u) << "an audio-only mark in silence";
  if (testing::hasSoundMark(*mark)) {
    EXPECT_GE(loud.marked, 1u) << "no " << mark->picture << " with the music";
  }
}

INSTANTIATE_TEST_SUITE_P(EverySoundPreset, SoundPresetsOnSway, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SoundRow>& info) { return std::string(info.param.preset); });

}  // namespace
}  // namespace quorvex
