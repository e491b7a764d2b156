// SPDX-License-Identifier: MIT
#include "audio/capture.hpp"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <latch>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "audio/band_layout.hpp"
#include "audio/capture_backend.hpp"
#include "audio/meter.hpp"
#include "recorder_fixtures.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"
#include "synthetic_audio.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::MessageLog;
using testing::ScratchDirectory;

std::shared_ptr<ParecCaptureBackend> recorder(const std::string& path, std::string device = "@DEFAULT_MONITOR@") {
  return std::make_shared<ParecCaptureBackend>(path, std::move(device));
}

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every test must leave no recorder and no capture thread behind.
class AudioCapture : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const pid_t child : testing::childrenOfThisProcess()) {
      ADD_FAILURE() << "a recorder was left running or unreaped: "
                    << testing::readSmallFile("/proc/" + std::to_string(child) + "/stat");
    }
    // A joined thread leaves /proc a moment after its join returns, so the count may lag by a
    // thread either way for a few milliseconds (the baseline's own helper thread included); a
    // capture thread that outlived its stop stays.
    EXPECT_TRUE(eventually([&] { return testing::threadsOfThisProcess() <= threadsBefore_; }, 500ms))
        << "a capture thread outlived its stop: " << testing::threadsOfThisProcess() << " threads, " << threadsBefore_
        << " before";
  }
  RuntimeSettingsRestorer settingsRestorer_;
  ScratchDirectory dir_;
  MessageLog log_;
  AudioMeter meter_;
  std::size_t threadsBefore_ = baselineThreads();

 private:
  // ThreadSanitizer starts a helper thread with the program's first thread; make sure it exists
  // before counting.
  static std::size_t baselineThreads() {
    std::thread([] {}).join();
    return testing::threadsOfThisProcess();
  }
};

TEST(ParecArguments, TheTenArgumentsWithTheDeviceAsOne) {
  const ParecCaptureBackend backend("parec", "alsa_output.pci \"x\" $(rm -rf ~); `id` | tee");
  const std::vector<std::string> expected{"--record",
                                          "--device=alsa_output.pci \"x\" $(rm -rf ~); `id` | tee",
                                          "--raw",
                                          "--format=s16le",
                                          "--rate=48000",
                                          "--channels=2",
                                          "--latency-msec=60",
                                          "--process-time-msec=20",
                                          "--client-name=quorvex",
                                          "--stream-name=quorvex-meter"};
  EXPECT_EQ(backend.arguments(), expected);
  EXPECT_EQ(backend.Name(), "parec");

  RuntimeSettingsRestorer restorer;
  EXPECT_EQ(defaultAudioCaptureBackend()->arguments()[1], "--device=@DEFAULT_MONITOR@");
  audioSettings.device = "null.monitor";
  EXPECT_EQ(defaultAudioCaptureBackend()->arguments()[1], "--device=null.monitor");
}

TEST_F(AudioCapture, MissingRecorderWritesOneLineAndStartsNothing) {
  const std::vector<std::int16_t> block(kAudioWindowSize, 1000);
  meter_.updateStereo(block, block, AudioClock::now());
  ASSERT_TRUE(meter_.snapshot().CaptureAvailable);

  ::setenv("PATH", dir_.path().c_str(), 1);
  AudioMonitor monitor = startAudioMonitor(recorder("quorvex-no-such-recorder"), meter_, log_.writer());
  const auto started = std::chrono::steady_clock::now();
  monitor.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms);
  ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);

  const std::vector<std::string> expected{
      "sound-reactive presets: parec is unavailable: exec: \"quorvex-no-such-recorder\": executable file not found "
      "in $PATH; install the PulseAudio command-line utilities or check the configured playback monitor\n"};
  EXPECT_EQ(log_.lines(), expected);
  EXPECT_FALSE(meter_.snapshot().CaptureAvailable) << "the meter is cleared";
}

TEST_F(AudioCapture, AvailabilityLooksOnlyAtExecutableFilesInAbsolutePathEntries) {
  const std::string file = dir_.script("recorder", "exit 0");
  std::filesystem::create_directory(dir_.path() / "adir");
  std::ofstream(dir_.path() / "plain") << "not executable";
  EXPECT_TRUE(recorder(file)->Available());
  EXPECT_FALSE(recorder((dir_.path() / "adir").string())->Available());
  EXPECT_FALSE(recorder((dir_.path() / "plain").string())->Available());

  // A relative PATH entry (here the working directory) never supplies the recorder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  ::setenv("PATH", ":.:relative", 1);
  EXPECT_FALSE(recorder("recorder")->Available());
  ::setenv("PATH", (":" + dir_.path().string()).c_str(), 1);
  EXPECT_TRUE(recorder("recorder")->Available());
  ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
  std::filesystem::current_path(previous);
}

TEST_F(AudioCapture, FailingRecorderIsReportedOnceAndRestarted) {
  const std::string exits = dir_.script("exits", "echo started >> \"" + (dir_.path() / "starts").string() + "\"");
  AudioMonitor monitor = startAudioMonitor(recorder(exits), meter_, log_.writer(), 30ms);
  EXPECT_TRUE(eventually([&] { return lineCount(dir_.read("starts")) >= 8; }));
  monitor.stop();
  const std::vector<std::string> expected{"sound-reactive presets: parec capture unavailable: EOF; retrying\n"};
  EXPECT_EQ(log_.lines(), expected);
}

TEST_F(AudioCapture, TheRecordersOwnComplaintIsSaidInPlaceOfEof) {
  struct Case {
    std::string body;
    std::string said;
  };
  const Case cases[] = {
      {"echo 'Connection failure: Connection refused' >&2\nexit 1", "Connection failure: Connection refused"},
      {"printf '\\nStream error: No such entity\\nmore\\n' >&2\nexit 1", "Stream error: No such entity"},
      // Its words are outside text: quoted with escapes as soon as they hold a control.
      {"printf 'bad\\033[2J\\302\\233x\\tand\\377' >&2\nexit 1", R"("bad\x1b[2J\u009bx\tand\xff")"},
      {"exit 1", "EOF"},  // nothing said: what the stream said
  };
  for (const Case& c : cases) {
    MessageLog log;
    AudioMonitor monitor = startAudioMonitor(recorder(dir_.script("complains", c.body)), meter_, log.writer(), 30ms);
    EXPECT_TRUE(eventually([&] { return !log.lines().empty(); }));
    monitor.stop();
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0], "sound-reactive presets: parec capture unavailable: " + c.said + "; retrying\n");
  }
}

TEST_F(AudioCapture, RetriesEveryOneAndAHalfSeconds) {
  const std::string exits = dir_.script("exits", "echo started >> \"" + (dir_.path() / "starts").string() + "\"");
  AudioMonitor monitor = startAudioMonitor(recorder(exits), meter_, log_.writer());
  ASSERT_TRUE(eventually([&] { return lineCount(dir_.read("starts")) == 1; }));
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(lineCount(dir_.read("starts")), 1u) << "no restart before the delay";
  EXPECT_TRUE(eventually([&] { return lineCount(dir_.read("starts")) == 2; }, 2000ms));
  // Stopping during the wait ends it at once and writes nothing more.
  const auto stopping = std::chrono::steady_clock::now();
  monitor.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms);
  EXPECT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(lineCount(dir_.read("starts")), 2u);
}

TEST_F(AudioCapture, RecorderStoppingMidBlock) {
  const std::string partial = dir_.script("partial", "head -c 6000 /dev/zero");
  AudioMonitor monitor = startAudioMonitor(recorder(partial), meter_, log_.writer(), 50ms);
  EXPECT_TRUE(eventually([&] { return !log_.lines().empty(); }));
  monitor.stop();
  const std::vector<std::string> expected{
      "sound-reactive presets: parec capture unavailable: unexpected EOF; retrying\n"};
  EXPECT_EQ(log_.lines(), expected);
}

TEST_F(AudioCapture, SilentRecorderIsKilledAndReapedOnStop) {
  const std::string silent = dir_.script("silent", "exec sleep 30");
  AudioMonitor monitor = startAudioMonitor(recorder(silent), meter_, log_.writer());
  ASSERT_TRUE(eventually([] { return testing::childrenOfThisProcess().size() == 1; }));
  const auto stopping = std::chrono::steady_clock::now();
  monitor.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms);
  const auto again = std::chrono::steady_clock::now();
  monitor.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - again, 5ms) << "a second stop returns at once";
  EXPECT_TRUE(log_.lines().empty()) << "a stop is not a failure";
  EXPECT_FALSE(meter_.snapshot().CaptureAvailable);
}

TEST_F(AudioCapture, OutputHeldOpenByAnotherProcessDoesNotBlockTheStop) {
  // The recorder's child inherits its standard output and outlives it: killing the recorder does
  // not end the stream, the stop request must.
  const std::string forks = dir_.script("forks", "sleep 3 &\nexec sleep 30");
  AudioMonitor monitor = startAudioMonitor(recorder(forks), meter_, log_.writer());
  ASSERT_TRUE(eventually([] { return testing::childrenOfThisProcess().size() == 1; }));
  std::this_thread::sleep_for(100ms);
  const auto stopping = std::chrono::steady_clock::now();
  monitor.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AudioCapture, GarbageIsAnalysedWithoutHarm) {
  const std::string garbage = dir_.script("garbage", "while :; do head -c 19200 /dev/urandom || exit; sleep 0.1; done");
  AudioMonitor monitor = startAudioMonitor(recorder(garbage), meter_, log_.writer());
  EXPECT_TRUE(eventually([&] { return meter_.snapshot().Active; }));
  monitor.stop();
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_FALSE(meter_.snapshot().CaptureAvailable);
  // The script's own children end by themselves once the pipe is gone.
}

TEST_F(AudioCapture, PiecesOfAnyLengthArriveWholeAndInOrder) {
  // A tone of 750 Hz (bin 32, and whole cycles in every repeat) on the left channel only, written in pieces of 1001
  // bytes that split frames, samples and the meter's blocks alike, and the recorder's pipe read in pieces of its own: a
  // byte lost, repeated or swapped on the way would move the channels against each other.
  std::string tone;
  for (int frame = 0; frame < 4800; ++frame) {  // a tenth of a second at 48 kHz
    const auto left =
        static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 750 * frame / 48000.0)));
    const auto bits = static_cast<std::uint16_t>(left);
    tone += static_cast<char>(bits & 0xFF);
    tone += static_cast<char>(bits >> 8);
    tone += std::string(2, '\0');  // the right channel is silent
  }
  std::ofstream(dir_.path() / "tone.raw", std::ios::binary) << tone;
  const std::string pieces = dir_.script("pieces", "while :; do dd if='" + (dir_.path() / "tone.raw").string() +
                                                       "' bs=1001 status=none || exit; sleep 0.1; done");
  const auto& ranges = audioBandRanges();
  const auto band = std::ranges::find_if(ranges, [](const AudioBinRange& r) { return r.first <= 32 && 32 <= r.last; });
  const int toneBand = static_cast<int>(band - ranges.begin());
  AudioMonitor monitor = startAudioMonitor(recorder(pieces), meter_, log_.writer());
  EXPECT_TRUE(eventually([&] {
    const AudioSnapshot snapshot = meter_.snapshot();
    return snapshot.Active && snapshot.Balance < -0.8 && testing::loudestBand(snapshot.Bands) == toneBand;
  })) << "balance "
      << meter_.snapshot().Balance << ", loudest band " << testing::loudestBand(meter_.snapshot().Bands);
  monitor.stop();
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AudioCapture, ReadersAndConcurrentStopsRaceTheCapture) {
  // Renderers read while the capture writes; two tasks stop at once and both return after the
  // one stop that acts.
  const std::string garbage = dir_.script("garbage", "while :; do head -c 3840 /dev/urandom || exit; sleep 0.02; done");
  AudioMonitor monitor = startAudioMonitor(recorder(garbage), meter_, log_.writer());
  std::atomic<bool> reading = true;
  std::atomic<int> activeSeen = 0;
  std::vector<std::jthread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (reading) {
        if (meter_.snapshot().Active) ++activeSeen;
      }
    });
  }
  EXPECT_TRUE(eventually([&] { return activeSeen > 0; }));
  std::jthread otherStopper([&] { monitor.stop(); });
  monitor.stop();
  otherStopper.join();
  reading = false;
  readers.clear();
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AudioCapture, RecorderGetsItsArgumentsDescriptorsAndSignalsClean) {
  const std::string argsFile = (dir_.path() / "args").string();
  const std::string probe = dir_.script("probe", "printf '%s\\n' \"$0\" \"$@\" > \"" + argsFile + "\"\nexec sleep 30");
  const std::string device = "it's \"quoted\" $(touch pwned); `touch pwned` | & > name";

  // The daemon ignores SIGPIPE and the starting thread blocks SIGTERM; neither may reach the
  // recorder.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousPipe {};
  ::sigaction(SIGPIPE, &ignore, &previousPipe);
  sigset_t term, previousMask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &term, &previousMask);
  AudioMonitor monitor = startAudioMonitor(recorder(probe, device), meter_, log_.writer());
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ::sigaction(SIGPIPE, &previousPipe, nullptr);

  ASSERT_TRUE(eventually([&] { return lineCount(dir_.read("args")) == 11; }));
  std::vector<pid_t> children;
  ASSERT_TRUE(eventually([&] {
    children = testing::childrenOfThisProcess();
    return children.size() == 1 &&
           testing::readSmallFile("/proc/" + std::to_string(children[0]) + "/comm") == "sleep\n";
  }));
  const std::string proc = "/proc/" + std::to_string(children[0]);
  // Just after its exec, sleep itself briefly holds its libraries and locale files open; an
  // inherited descriptor is never closed, so only one that stays is a fault.
  std::vector<std::string> descriptors;
  EXPECT_TRUE(eventually([&] {
    descriptors.clear();
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd"))
      descriptors.push_back(entry.path().filename());
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors == std::vector<std::string>{"0", "1", "2"};
  })) << "no inherited descriptors: "
      << ::testing::PrintToString(descriptors);
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/0"), "/dev/null");
  EXPECT_TRUE(std::filesystem::read_symlink(proc + "/fd/2").string().starts_with("pipe:"));
  EXPECT_TRUE(std::filesystem::read_symlink(proc + "/fd/1").string().starts_with("pipe:"));
  const std::string status = testing::readSmallFile(proc + "/status");
  EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
  // glibc's own real-time signals (32, 33) are its business; no standard signal may stay ignored.
  const std::size_t ignored = status.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos);
  EXPECT_EQ(std::stoull(status.substr(ignored + 8, 16), nullptr, 16) & 0x7fffffffULL, 0u) << status;
  const std::string stat = testing::readSmallFile(proc + "/stat");
  std::istringstream afterName(stat.substr(stat.rfind(')') + 2));
  std::string state;
  pid_t parent = 0, group = 0;
  afterName >> state >> parent >> group;
  EXPECT_EQ(group, children[0]) << "the recorder leads a process group of its own: " << stat;
  monitor.stop();

  std::istringstream lines(dir_.read("args"));
  std::vector<std::string> argv;
  for (std::string line; std::getline(lines, line);) argv.push_back(line);
  ASSERT_EQ(argv.size(), 11u);
  EXPECT_EQ(argv[0], probe);
  EXPECT_EQ(argv[2], "--device=" + device);
  EXPECT_EQ(argv[10], "--stream-name=quorvex-meter");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pwned"));
}

// A backend whose capture ignores the stop request for a while, like a recorder stuck in the
// kernel after SIGKILL.
class StuckBackend final : public AudioCaptureBackend {
 public:
  Status Available() const override { return {}; }
  Status Capture(std::stop_token, const AudioStreamConsumer&) override {
    entered.count_down();
    std::this_thread::sleep_for(2s);
    return fail("stuck");
  }
  std::string Name() const override { return "stuck"; }
  std::latch entered{1};
};

TEST(AudioCaptureStuck, StopReturnsWithinTheWaitEvenWhenTheTaskHangs) {
  // The task outlives the stop by design, so it gets a meter and a log that outlive the test.
  static AudioMeter& meter = *new AudioMeter();
  static MessageLog& log = *new MessageLog();
  auto backend = std::make_shared<StuckBackend>();
  AudioMonitor monitor = startAudioMonitor(backend, meter, log.writer());
  backend->entered.wait();
  const auto stopping = std::chrono::steady_clock::now();
  monitor.stop();
  const auto waited = std::chrono::steady_clock::now() - stopping;
  EXPECT_GE(waited, 700ms);
  EXPECT_LT(waited, 2000ms);
  // Let the abandoned task finish before the program ends; it reports nothing after a stop.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(log.lines().empty());
}

TEST(AudioCaptureLoop, ClearsAfterEveryAttemptAndReportsOnlyWhileRunning) {
  AudioMeter meter;
  std::stop_source stop;
  int attempts = 0;
  std::vector<std::string> reported;
  const std::vector<std::int16_t> block(kAudioWindowSize, 3000);
  runCaptureLoop(
      stop.get_token(), meter,
      [&]() -> Status {
        EXPECT_FALSE(meter.snapshot().CaptureAvailable) << "cleared since the last attempt";
        meter.updateStereo(block, block, AudioClock::now());
        if (++attempts == 3) stop.request_stop();
        return fail("attempt " + std::to_string(attempts));
      },
      1ms, [&](const Error& error) { reported.push_back(error.message()); });
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(reported, (std::vector<std::string>{"attempt 1", "attempt 2"}));
  EXPECT_FALSE(meter.snapshot().CaptureAvailable);
}

}  // namespace
}  // namespace quorvex
