// SPDX-License-Identifier: MIT
// The real capture against a real PulseAudio server: a null sink whose monitor parec records, a
// sox tone played into it with paplay, and the server killed and restarted under the capture.
//
// PulseAudio is meant for an unprivileged user. Run as root (as CI does), the test runs its own
// copy of this program as the user "quorvex-rig" (created when missing, as the Sway rig does)
// with a private XDG_RUNTIME_DIR; run as anyone else, it runs the rig directly.

#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "audio/band_layout.hpp"
#include "audio/capture.hpp"
#include "audio/capture_backend.hpp"
#include "audio/meter.hpp"
#include "audio/recorder_fixtures.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"
#include "support/pulse_server.hpp"
#include "support/rig_process.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::eventually;
using testing::MessageLog;
using testing::PulseServer;
using testing::RigProcess;
using testing::ScratchDirectory;

std::string readFile(const fs::path& path) { return testing::readSmallFile(path.string()); }

constexpr const char* kRigUser = "quorvex-rig";

// Runs a command to completion (at most `limit`); its exit status.
int runToEnd(const std::vector<std::string>& argv, const fs::path& log, std::chrono::seconds limit = 30s) {
  RigProcess process(argv, log.string());
  return process.waitExit(limit);
}

bool hasParecChild() {
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = readFile(entry.path() / "stat");
    if (stat.find("(parec) ") == std::string::npos) continue;
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (parent == self) return true;
  }
  return false;
}

int loudestBand(const AudioSnapshot& s) {
  return static_cast<int>(std::max_element(s.Bands.begin(), s.Bands.end()) - s.Bands.begin());
}

std::string describe(const AudioSnapshot& s) {
  std::ostringstream out;
  out << "available " << s.CaptureAvailable << " active " << s.Active << " level " << s.Level << " loudest band "
      << loudestBand(s);
  return out.str();
}

void runTheRig() {
  ScratchDirectory dir;
  const fs::path runtime = dir.path() / "runtime";
  const fs::path home = dir.path() / "home";
  fs::create_directory(runtime);
  fs::create_directory(home);
  fs::permissions(runtime, fs::perms::owner_all);
  // The server, the recorder and the player all find one another through these.
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("PULSE_SERVER");
  ::unsetenv("PULSE_COOKIE");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // While the server is down, a client must not start one of its own that no test would stop.
  const fs::path clientConfig = dir.path() / "client.conf";
  std::ofstream(clientConfig) << "autospawn = no\n";
  ::setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);
  const fs::path serverLog = dir.path() / "pulseaudio.log";

  const fs::path tone = dir.path() / "tone.wav";
  ASSERT_EQ(runToEnd({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone.string(), "synth", "30", "sine", "1000",
                      "vol", "0.5"},
                     dir.path() / "sox.log"),
            0)
      << readFile(dir.path() / "sox.log");

  auto server = std::make_unique<PulseServer>(std::vector<std::string>{}, serverLog.string());
  ASSERT_TRUE(server->waitReady()) << readFile(serverLog);

  RuntimeSettingsRestorer restorer;
  audioSettings.device = "@DEFAULT_MONITOR@";
  AudioMeter meter;
  MessageLog log;
  AudioMonitor monitor = startAudioMonitor(defaultAudioCaptureBackend(), meter, log.writer());

  {
    RigProcess player({"paplay", tone.string()}, (dir.path() / "paplay.log").string());
    EXPECT_TRUE(eventually(
        [&] {
          const AudioSnapshot s = meter.snapshot();
          return s.Active && loudestBand(s) == 17;
        },
        10s))
        << describe(meter.snapshot()) << "\n"
        << readFile(serverLog) << readFile(dir.path() / "paplay.log");
    // After the warm-up the tone's level settles toward the loudness target, within 1.5 s.
    (void)eventually(
        [&] {
          const AudioSnapshot s = meter.snapshot();
          return s.Active && loudestBand(s) == 17 && s.Level > 0.3;
        },
        1500ms);
    const AudioSnapshot settled = meter.snapshot();
    EXPECT_TRUE(settled.Active) << describe(settled);
    EXPECT_EQ(loudestBand(settled), 17) << describe(settled);
    EXPECT_GT(settled.Level, 0.3) << describe(settled);
  }
  // Silence: the monitor keeps delivering blocks of zeros, or none at all; either way inactive.
  EXPECT_TRUE(eventually([&] { return !meter.snapshot().Active; }, 8s)) << describe(meter.snapshot());
  EXPECT_TRUE(log.lines().empty());

  // The server dies under the capture: one line, no crash, retries every 1.5 s stay silent.
  server->kill();
  EXPECT_TRUE(eventually([&] { return !log.lines().empty(); }, 5s));
  std::this_thread::sleep_for(3500ms);
  // parec says why it ended ("Connection failure: Connection terminated"), and that is what the
  // line carries; had it said nothing, the stream's end would be named (a block boundary, "EOF",
  // or inside one).
  const std::vector<std::string> reported = log.lines();
  ASSERT_EQ(reported.size(), 1u);
  const std::string prefix = "sound-reactive presets: parec capture unavailable: ";
  const std::string suffix = "; retrying\n";
  ASSERT_TRUE(reported[0].starts_with(prefix) && reported[0].ends_with(suffix)) << reported[0];
  const std::string why = reported[0].substr(prefix.size(), reported[0].size() - prefix.size() - suffix.size());
  EXPECT_TRUE(why.find("Connection terminated") != std::string::npos || why == "EOF" || why == "unexpected EOF")
      << reported[0];
  EXPECT_FALSE(meter.snapshot().CaptureAvailable);

  // A new server: the capture resumes by itself.
  server = std::make_unique<PulseServer>(std::vector<std::string>{}, serverLog.string());
  ASSERT_TRUE(server->waitReady()) << readFile(serverLog);
  {
    RigProcess player({"paplay", tone.string()}, (dir.path() / "paplay.log").string());
    EXPECT_TRUE(eventually(
        [&] {
          const AudioSnapshot s = meter.snapshot();
          return s.Active && loudestBand(s) == 17;
        },
        12s))
        << describe(meter.snapshot()) << "\n"
        << readFile(serverLog);
  }

  const auto stopping = std::chrono::steady_clock::now();
  monitor.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
  EXPECT_FALSE(hasParecChild()) << "the recorder outlived the stop";
  EXPECT_EQ(log.lines(), reported);
  server->kill();
}

// As root: make sure the rig user exists and run a copy of this program as that user.
void runAsRigUser() {
  if (::getpwnam(kRigUser) == nullptr) {
    // Another rig may create the user at the same moment; only its absence afterwards counts.
    (void)runToEnd({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                    "/usr/sbin/nologin", kRigUser},
                   "/dev/null");
    ASSERT_NE(::getpwnam(kRigUser), nullptr) << "cannot create the user " << kRigUser;
  }
  // CI's clone may sit where the rig user cannot enter: run a copy from a directory it can read.
  ScratchDirectory copy;
  fs::permissions(copy.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const fs::path program = copy.path() / "audio_rig_tests";
  fs::copy_file("/proc/self/exe", program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const fs::path output = copy.path() / "output.log";
  const int status = runToEnd(
      {"setpriv", std::string("--reuid=") + kRigUser, std::string("--regid=") + kRigUser, "--clear-groups", "--", "env",
       "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", program.string(), "--gtest_filter=AudioRig.*"},
      output, 180s);
  EXPECT_EQ(status, 0) << readFile(output);
  const std::string text = readFile(output);
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

TEST(AudioRig, RealCaptureOfAToneThroughAServerThatDiesAndReturns) {
  if (::getuid() == 0) {
    runAsRigUser();
  } else {
    runTheRig();
  }
}

}  // namespace
}  // namespace quorvex
