// SPDX-License-Identifier: MIT
// The running loop steered through its control socket, against a fake Sway: what each request
// changes on screen, that no title ever falls back to %title on the way, and that no peer (slow,
// huge or of another user) can hold the loop.
#include "daemon/steering.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "config/temp_directory.hpp"
#include "daemon/control_protocol.hpp"
#include "daemon/control_socket.hpp"
#include "daemon/main_loop.hpp"
#include "engine/playback.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "steered_windows.hpp"
#include "support/engine_state.hpp"
#include "support/fake_sway.hpp"
#include "thread_wake_ups.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::isTitleReset;
using testing::titleTarget;
using testing::windowsReset;

// Covers the control protocol first as plain text, then through a loop that really runs, and last
// through a bare server. The fixture runs the loop on a second thread, sends requests over the
// socket from the test's thread and judges the effect by the commands the fake Sway has recorded.
// Tests therefore call start() first, take their measurements between requests, and call stop() to
// collect the loop's exit code. Raw sockets stand in for peers that break the protocol, and a
// forked child for a peer of another user.
TEST(ControlProtocol, RequestsParseAsTheyAreWritten) {
  struct Case {
    std::string_view text;
    bool ok;
    ControlVerb verb;
    std::string_view argument;
  };
  // The closing line break is optional, but a second line is refused. A preset request needs its
  // argument, and pause accepts none.
  const Case cases[] = {
      {"status\n", true, ControlVerb::status, ""},
      {"status-json", true, ControlVerb::statusJson, ""},
      {"preset comet\n", true, ControlVerb::preset, "comet"},
      {"preset\n", false, {}, ""},
      {"pause now\n", false, {}, ""},
      {"status\nstatus\n", false, {}, ""},
      {"dance\n", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto parsed = parseControlRequest(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok);
    // A refused request has no parsed value to look into; the verb in its row is only a filler.
    if (!c.ok) continue;
    EXPECT_EQ(parsed->verb, c.verb);
    EXPECT_EQ(parsed->argument, c.argument);
    // Writing the request out and parsing it again must give the same argument.
    EXPECT_EQ(parseControlRequest(controlRequestText(*parsed))->argument, c.argument);
  }
  EXPECT_EQ(parseHandedOver(handedOverText({3, 40, 500})), (std::vector<std::int64_t>{3, 40, 500}));
  EXPECT_TRUE(parseHandedOver("windows\n").empty());
  EXPECT_EQ(jsonString("a\"b\\c\n"), R"("a\"b\\c\u000a")");
}

// The loop on a thread of the test, its control socket in a private directory.
class SteeringTest : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so both restorers already exist when the global
  // settings and the registry are changed here.
  SteeringTest() {
    registerBuiltinPresets();
    selectedPreset.clear();
    rotationPresets = {"aurora", "comet", "wave"};
    // The rotation stays on aurora for the whole test; a change fades in within 0.4 s.
    settings.rotationHoldFrames = 1000;
    // The loop is started at 25 frames a second, so the 1000 hold frames above last 40 s.
    settings.rotationBlendFrames = 10;
    resetPlayback();
    sway.setTree(testing::threeSteeredTabs());
    controlPath = runtime.file("quorvex.sock");
  }
  ~SteeringTest() override {
    // stop() leaves the future invalid, so a test that stopped the loop itself is not stopped
    // twice. A test that left early still has its loop ended here, before the members the loop
    // uses are destroyed.
    if (loop_.valid()) stop();
  }

  void start(LoopSteering steering = {}) {
    steering.controlSocket = controlPath;
    // The loop gets a pointer into the fixture, which must therefore outlive it.
    steering.handedOver = &handedOver_;
    loop_ = std::async(std::launch::async, [this, steering = std::move(steering)] {
      // Stored before the loop begins, for loopWakeUps() to read from the test's thread; hence the
      // atomic.
      loopThread_ = ::gettid();
      return runLoop(Context{stopSource_.get_token(), std::nullopt}, sway.socketPath(), 25, steering);
    });
    // Returns only when the loop is at work: the last of the three tabs, window 12, has had a
    // title command and the socket file exists. Requests sent earlier could find nobody listening.
    ASSERT_TRUE(sway.waitUntil([](const FakeSway& fake) {
      std::size_t titled = 0;
      for (const auto& command : fake.commands()) titled += titleTarget(command) == 12 ? 1 : 0;
      return titled > 0;
    }));
    ASSERT_TRUE(waitForControl());
  }
  bool waitForControl() {
    // 200 tries 10 ms apart give the socket file about 2 s to appear.
    for (int i = 0; i < 200; ++i) {
      if (::access(controlPath.c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  int stop() {
    stopSource_.request_stop();
    // get() waits for the thread to end and may be called only once for each start.
    return loop_.get();
  }
  // How often the loop's thread has gone to sleep: its wake-ups.
  std::int64_t loopWakeUps() const { return testing::threadWakeUps(loopThread_.load()); }
  // A failed exchange is recorded as a test failure and becomes a refused, empty reply, so callers
  // can read the result without checking it first, even inside a polling condition.
  ControlReply ask(std::string_view request) {
    const auto answered = requestControl(controlPath, request, 5s);
    EXPECT_TRUE(answered) << (answered ? "" : answered.error().message());
    if (!answered) return {false, {}};
    const auto reply = parseControlReply(*answered);
    EXPECT_TRUE(reply) << *answered;
    return reply ? *reply : ControlReply{false, {}};
  }
  std::vector<std::string> focusedTitles() const {
    std::vector<std::string> titles;
    for (const auto& command : sway.commands()) {
      // Window 10 is the focused tab. A reset to the plain title would be counted here as well,
      // since titleTarget() accepts whatever format follows.
      if (titleTarget(command) == 10) titles.push_back(command);
    }
    return titles;
  }
  std::string lastFocusedTitle() const {
    const auto titles = focusedTitles();
    return titles.empty() ? std::string() : titles.back();
  }
  // Searches everything recorded since the start. Tests of ordinary playing ask before stop(),
  // because an orderly stop resets the titles itself.
  bool anyReset() const {
    for (const auto& command : sway.commands()) {
      if (isTitleReset(command)) return true;
    }
    return false;
  }
  // Frames keep going: the focused title is sent `count` more times.
  bool framesGoOn(std::size_t count) {
    // Counted from the moment of the call, so frames sent earlier do not satisfy the wait.
    const std::size_t before = focusedTitles().size();
    return sway.waitUntil([&](const FakeSway&) { return focusedTitles().size() >= before + count; }, 10s);
  }

  testing::TempDirectory runtime;
  std::string controlPath;
  FakeSway sway;
  RuntimeSettingsRestorer restoreSettings;
  EngineStateRestorer restoreEngine;
  bool handedOver_ = false;

 private:
  std::stop_source stopSource_;
  std::future<int> loop_;
  std::atomic<pid_t> loopThread_ = 0;
};

TEST_F(SteeringTest, PauseShowsTheTitleWithoutArtAndResumeBringsItBackAtOnce) {
  start();
  ASSERT_TRUE(framesGoOn(2));
  const std::string playing = lastFocusedTitle();

  ASSERT_TRUE(ask("pause\n").ok);
  // Answered only once the title without its strip has been sent.
  const std::string paused = lastFocusedTitle();
  // The strip is part of the title's text, so a title without it is shorter.
  EXPECT_LT(paused.size(), playing.size());
  EXPECT_EQ(ask("status\n").text, "preset aurora (rotation), 25 fps, paused\n");
  const std::size_t titlesWhilePaused = focusedTitles().size();
  std::this_thread::sleep_for(400ms);  // ten frame periods: nothing may be drawn
  EXPECT_EQ(focusedTitles().size(), titlesWhilePaused);
  // Paused, with the control socket in its poll, the loop does not wake at all: wake-ups are
  // counted, not timed.
  const std::int64_t wakeUpsBefore = loopWakeUps();
  // An unreadable thread status gives -1 both times, and the difference of 0 below would then pass
  // without having measured anything.
  ASSERT_GE(wakeUpsBefore, 0);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(loopWakeUps() - wakeUpsBefore, 0);

  ASSERT_TRUE(ask("toggle\n").ok);
  EXPECT_GT(lastFocusedTitle().size(), paused.size()) << "the art is back by the time the answer is";
  EXPECT_EQ(ask("status\n").text, "preset aurora (rotation), 25 fps, playing\n");
  EXPECT_TRUE(framesGoOn(2));
  EXPECT_FALSE(anyReset());
  EXPECT_EQ(stop(), 0);
  EXPECT_FALSE(handedOver_);
}

TEST_F(SteeringTest, PresetsChangeWithAFadeAndNeverThroughPlainTitles) {
  start();
  ASSERT_TRUE(framesGoOn(1));
  const ControlReply unknown = ask("preset comett\n");
  EXPECT_FALSE(unknown.ok);
  EXPECT_THAT(unknown.text, HasSubstr("unknown preset \"comett\""));
  EXPECT_THAT(unknown.text, HasSubstr("comet"));

  ASSERT_TRUE(ask("preset wave\n").ok);
  // Asked again until the status names the new preset, so the test does not depend on how soon the
  // change shows.
  ASSERT_TRUE(
      sway.waitUntil([&](const FakeSway&) { return ask("status\n").text.starts_with("preset wave (chosen)"); }));
  // The rotation is aurora, comet, wave: from wave, next wraps round to aurora, and previous
  // further down goes from aurora back to wave.
  ASSERT_TRUE(ask("next\n").ok);  // wave's neighbour in the rotation
  ASSERT_TRUE(
      sway.waitUntil([&](const FakeSway&) { return ask("status\n").text.starts_with("preset aurora (chosen)"); }));
  ASSERT_TRUE(ask("rotate\n").ok);
  ASSERT_TRUE(ask("previous\n").ok);
  ASSERT_TRUE(
      sway.waitUntil([&](const FakeSway&) { return ask("status\n").text.starts_with("preset wave (rotation)"); }));
  const ControlReply json = ask("status-json\n");
  // Only the beginning of the object is compared, so the order of these fields counts while those
  // after the window count are left open.
  EXPECT_THAT(json.text, StartsWith(R"({"preset":"wave","rotation":true,"rotation_presets":["aurora","comet","wave"],)"
                                    R"("paused":false,"fps":25,"sound_active":false,"windows":3,)"));
  EXPECT_TRUE(framesGoOn(2));
  EXPECT_FALSE(anyReset());
  EXPECT_EQ(stop(), 0);
}

TEST_F(SteeringTest, AReloadAppliesInPlaceAndARefusedOneChangesNothing) {
  LoopSteering steering;
  std::atomic<bool> refuse = true;  // the loop's thread reads it
  steering.reloadConfiguration = [&refuse]() -> Result<std::string> {
    // The refusal returns before a setting is touched, while success changes both the rate and the
    // rotation. The status line thus tells the two apart: aurora at 25 fps or comet at 50.
    if (refuse) return fail("config not reloaded; the running one stays:\nPATH:2:7: settings.fps: too fast");
    settings.fps = 50;
    rotationPresets = {"comet"};
    return "reloaded PATH\n";
  };
  start(std::move(steering));
  ASSERT_TRUE(framesGoOn(1));

  const ControlReply refused = ask("reload\n");
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.text, HasSubstr("settings.fps"));
  EXPECT_EQ(ask("status\n").text, "preset aurora (rotation), 25 fps, playing\n");

  refuse = false;
  const ControlReply reloaded = ask("reload\n");
  EXPECT_TRUE(reloaded.ok);
  EXPECT_EQ(reloaded.text, "reloaded PATH\n");
  ASSERT_TRUE(sway.waitUntil(
      [&](const FakeSway&) { return ask("status\n").text == "preset comet (rotation), 50 fps, playing\n"; }));
  EXPECT_TRUE(framesGoOn(3));
  EXPECT_FALSE(anyReset());
  EXPECT_EQ(stop(), 0);
}

TEST_F(SteeringTest, AHandoverLeavesEveryTitleAsItIsAndNamesTheWindows) {
  start();
  ASSERT_TRUE(framesGoOn(1));
  const ControlReply handed = ask("handover\n");
  ASSERT_TRUE(handed.ok);
  EXPECT_EQ(parseHandedOver(handed.text), (std::vector<std::int64_t>{10, 11, 12}));
  // The loop has ended once this returns, so the check for resets below also covers whatever it
  // sent on its way out.
  EXPECT_EQ(stop(), 0);
  EXPECT_TRUE(handedOver_);
  EXPECT_FALSE(anyReset());
  EXPECT_NE(::access(controlPath.c_str(), F_OK), 0) << "the socket file goes with the daemon";
}

TEST_F(SteeringTest, InheritedWindowsAreResetAtTheStopLikeOwnOnes) {
  LoopSteering steering;
  steering.inheritedWindows = {12, 77};  // 77 is no longer in the tree: nothing to reset
  start(std::move(steering));
  EXPECT_EQ(stop(), 0);
  // Window 12 is both inherited and in the tree. The set shows which windows were reset, not how
  // often.
  EXPECT_EQ(windowsReset(sway), (std::set<std::int64_t>{10, 11, 12}));
}

// A raw connection to the control socket that says what it is told and then waits.
class RawPeer {
 public:
  explicit RawPeer(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no terminator; the zeroed address and the byte held back provide it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Success means only that the connection is queued at the listening socket, not that the
    // daemon has accepted it.
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawPeer() { ::close(fd_); }
  bool connected() const { return connected_; }
  // Sends as much of `bytes` as the socket takes without waiting.
  std::size_t offer(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent < 0 ? 0 : static_cast<std::size_t>(sent);
  }
  // Whatever arrives before the daemon closes, or `timeout` passes.
  std::string answer(std::chrono::milliseconds timeout) {
    std::string text;
    pollfd one{fd_, POLLIN, 0};
    // The timeout starts anew after each piece received.
    while (::poll(&one, 1, static_cast<int>(timeout.count())) > 0) {
      char buffer[256];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero means the daemon closed the connection and a negative result is an error; text
      // received before either is kept.
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(SteeringTest, NoPeerCanHoldTheLoop) {
  start();
  ASSERT_TRUE(framesGoOn(1));
  RawPeer unfinished(controlPath);
  ASSERT_TRUE(unfinished.connected());
  // No line break follows and the socket stays open, so the daemon cannot tell whether the request
  // is complete.
  EXPECT_EQ(unfinished.offer("sta"), 3u);
  RawPeer huge(controlPath);
  ASSERT_TRUE(huge.connected());
  EXPECT_GT(huge.offer(std::string(1024 * 1024, 'x')), kMaximumControlRequestBytes);
  std::vector<std::unique_ptr<RawPeer>> crowd;  // more silent peers than are read at once
  for (std::size_t i = 0; i < 2 * ControlServer::kMaximumPending; ++i) {
    crowd.push_back(std::make_unique<RawPeer>(controlPath));
  }

  EXPECT_TRUE(framesGoOn(5)) << "frames go on while the peers say nothing more";
  EXPECT_THAT(huge.answer(2s), StartsWith("error\nrequest longer than 1024 bytes"));
  EXPECT_EQ(unfinished.answer(3s), "error\nrequest not finished in time\n");
  // Destroying the peers closes their connections, so the ordinary request below does not compete
  // with them.
  crowd.clear();
  EXPECT_EQ(ask("status\n").text, "preset aurora (rotation), 25 fps, playing\n");
  EXPECT_EQ(stop(), 0);
}

// Another user who reaches the socket (its directory and file opened up here on purpose) is
// still turned away by the peer check.
TEST(ControlServer, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  testing::TempDirectory directory;
  ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
  const std::string path = directory.file("quorvex.sock");
  auto server = ControlServer::listen(path);
  ASSERT_TRUE(server) << server.error().message();
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, changing it would be refused. The
    // distinct exit codes tell which step failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(4);
    // The refusal may come, and the daemon close, before the request is written.
    (void)!::send(fd, "status\n", 7, MSG_NOSIGNAL);
    // Zeroed and read one byte short, so the text is always terminated for the string_view below.
    char buffer[64] = {};
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    // _exit() skips the destructors and exit handlers the child shares with its parent, so the
    // child does not remove the temporary directory.
    _exit(got > 0 && std::string_view(buffer).starts_with("error\nrefused") ? 0 : 5);
  }
  bool handled = false;
  int status = 0;
  pid_t reaped = 0;
  // No loop runs here, so the parent serves the socket itself: waitpid() gives 0 while the child
  // lives, and 500 rounds of at most 10 ms polling bound the wait to about 5 s.
  for (int i = 0; i < 500 && (reaped = ::waitpid(child, &status, WNOHANG)) == 0; ++i) {
    std::vector<pollfd> fds;
    (*server)->appendPollFds(fds);
    ::poll(fds.data(), fds.size(), 10);
    (*server)->serve([&](std::string_view) {
      handled = true;
      return std::string("ok\n");
    });
  }
  if (reaped != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the other user's peer got no answer";
  }
  // The exit code has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(handled) << "the request of another user reached the daemon";
}

}  // namespace
}  // namespace quorvex
