// SPDX-License-Identifier: MIT
// The real quorvex (QUORVEX_BINARY) steered by the real quorvexctl (QUORVEX_CTL_BINARY) and by
// signals, against a fake Sway: the exit statuses and messages users and key bindings see, a
// reload from the file, and a takeover with --replace that never shows a plain %title.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "config/temp_directory.hpp"
#include "daemon/control_socket.hpp"
#include "steered_windows.hpp"
#include "support/child_process.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using ::testing::HasSubstr;

// Starts real daemons against a fake Sway and steers them with the real control program and with
// signals, then judges them by exit statuses, printed text and the title commands Sway received.
// The daemon and the control program get the same environment, and its XDG_RUNTIME_DIR is how one
// finds the other. Steps that take effect asynchronously, such as a signal or a start, are awaited
// by polling the status. FakeSway keeps every command from the start, so a check for resets covers
// the whole test up to that point.
struct CtlResult {
  int status = -1;
  std::string output;  // standard output and error together
};

// ADD_FAILURE is used because the ASSERT macros cannot return from a function with a result. The
// path that does not exist keeps a null pointer out of std::string, and the test goes on to fail
// at the start of the program.
std::string program(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr) ADD_FAILURE() << variable << " is not set";
  return path == nullptr ? std::string("/nonexistent") : std::string(path);
}

using testing::isTitleReset;
using testing::titleTarget;

// `first` is a position in the list of recorded commands, so a caller notes the list's size
// beforehand to leave out what came earlier. Commands that name no window are passed over, as are
// those that only put the plain title back.
std::set<std::int64_t> windowsTitledAfter(const FakeSway& sway, std::size_t first) {
  std::set<std::int64_t> ids;
  const auto commands = sway.commands();
  for (std::size_t i = first; i < commands.size(); ++i) {
    if (const auto id = titleTarget(commands[i]); id && !isTitleReset(commands[i])) ids.insert(*id);
  }
  return ids;
}

// The daemons are local variables of the tests and so are destroyed before these members, which
// keeps the fake Sway and both directories in place for as long as a daemon may use them.
class ControlTest : public ::testing::Test {
 protected:
  ControlTest() {
    sway.setTree(testing::threeSteeredTabs());
    // Two presets, of which the first is the one a fresh daemon reports, as "preset aurora
    // (rotation)".
    config = scratch.write("config.toml", "[rotation]\npresets = [\"aurora\", \"comet\"]\n");
  }

  std::map<std::string, std::string> environment() const {
    // The two MORROWICK_ variables are set to empty so that neither picks a preset or a frame
    // rate. The expected "(rotation)" and "25 fps" depend on that.
    return {{"XDG_RUNTIME_DIR", runtime.path()},
            {"MORROWICK_ANIMATION", ""},
            {"MORROWICK_FPS", ""},
            {"SWAYSOCK", sway.socketPath()},
            {"QUORVEX_CONFIG", config}};
  }
  std::unique_ptr<ChildProcess> startDaemon(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--socket", sway.socketPath()});
    return std::make_unique<ChildProcess>(program("QUORVEX_BINARY"), arguments, environment(), true);
  }
  CtlResult ctl(const std::vector<std::string>& arguments) const {
    ChildProcess run(program("QUORVEX_CTL_BINARY"), arguments, environment(), true);
    CtlResult result;
    result.status = run.waitExit(20000);
    run.readRest(5000);
    result.output = run.output();
    return result;
  }
  // The daemon answers once its control socket is there.
  bool waitForStatus(const std::string& expected) const {
    // At most 500 tries with 20 ms between them, so about 10 seconds of waiting plus the time the
    // control program itself takes. The whole output has to match, so "no daemon is running"
    // simply counts as not yet.
    for (int i = 0; i < 500; ++i) {
      if (ctl({"status"}).output == expected) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool anyReset() const {
    for (const auto& command : sway.commands()) {
      if (isTitleReset(command)) return true;
    }
    return false;
  }

  testing::TempDirectory runtime;
  testing::TempDirectory scratch;
  std::string config;
  FakeSway sway;
};

TEST_F(ControlTest, WithoutADaemonEveryCommandSaysSoAndFails) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"status"}, {"status", "--json"}, {"toggle"}, {"reload"}, {"preset", "comet"}}) {
    const CtlResult result = ctl(arguments);
    EXPECT_EQ(result.status, 1) << arguments[0];
    EXPECT_THAT(result.output, HasSubstr("quorvexctl: no quorvex daemon is running")) << arguments[0];
  }
  const CtlResult help = ctl({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.output, HasSubstr("preset NAME"));
  // Mistakes in the command line are told apart from a missing daemon: no daemon runs here either,
  // yet these end with 2 and the usage, not with 1.
  for (const std::vector<std::string>& mistaken : std::vector<std::vector<std::string>>{
           {}, {"dance"}, {"preset"}, {"pause", "now"}, {"next", "--json"}, {"handover"}, {"--frobnicate"}}) {
    const CtlResult result = ctl(mistaken);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(mistaken);
    EXPECT_THAT(result.output, HasSubstr("Usage: quorvexctl")) << ::testing::PrintToString(mistaken);
  }
}

TEST_F(ControlTest, SignalsAndRequestsSteerTheDaemonAndNeverEndIt) {
  auto daemon = startDaemon();
  ASSERT_TRUE(waitForStatus("preset aurora (rotation), 25 fps, playing\n")) << daemon->output();

  // A signal brings no answer, so its effect has to be awaited. The resume request below is
  // answered, so a single look at the status is enough after it.
  ASSERT_EQ(::kill(daemon->pid(), SIGUSR1), 0);
  ASSERT_TRUE(waitForStatus("preset aurora (rotation), 25 fps, paused\n"));
  EXPECT_EQ(ctl({"resume"}).status, 0);
  EXPECT_EQ(ctl({"status"}).output, "preset aurora (rotation), 25 fps, playing\n");

  // A file that does not validate is refused with the key named; the running one stays.
  scratch.write("config.toml", "[settings]\nfps = 61\n[rotation]\npresets = [\"comet\"]\n");
  const CtlResult refused = ctl({"reload"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.output, HasSubstr("config.toml:2:7: settings.fps: frames per second must be between 1 and 60"));
  ASSERT_EQ(::kill(daemon->pid(), SIGUSR2), 0);  // refused the same way, said on standard error
  EXPECT_TRUE(daemon->waitForOutput(
      "Unable to reload config: " + config + ":2:7: settings.fps: frames per second must be between 1 and 60", 10000))
      << daemon->output();
  EXPECT_EQ(ctl({"status"}).output, "preset aurora (rotation), 25 fps, playing\n");

  scratch.write("config.toml", "[settings]\nfps = 30\n[rotation]\npresets = [\"comet\"]\n");
  ASSERT_EQ(::kill(daemon->pid(), SIGUSR2), 0);
  EXPECT_TRUE(waitForStatus("preset comet (rotation), 30 fps, playing\n"));
  // This file no longer has a [settings] table, and the rate is expected to fall from 30 back to
  // 25. A reload therefore starts from the defaults and does not lay the file over the values in
  // use.
  scratch.write("config.toml", "[rotation]\npresets = [\"wave\"]\n");
  const CtlResult reloaded = ctl({"reload"});
  EXPECT_EQ(reloaded.status, 0);
  EXPECT_THAT(reloaded.output, HasSubstr("reloaded "));
  EXPECT_TRUE(waitForStatus("preset wave (rotation), 25 fps, playing\n"));

  EXPECT_TRUE(daemon->running());
  // Has to come before SIGTERM, since an orderly end is what puts the plain titles back, as the
  // last check confirms.
  EXPECT_FALSE(anyReset()) << "no title went back to %title on the way";
  ASSERT_EQ(::kill(daemon->pid(), SIGTERM), 0);
  EXPECT_EQ(daemon->waitExit(10000), 0);
  EXPECT_TRUE(anyReset());
}

TEST_F(ControlTest, ReplaceHandsTheTitlesOverWithoutAPlainTitleInBetween) {
  auto first = startDaemon();
  ASSERT_TRUE(waitForStatus("preset aurora (rotation), 25 fps, playing\n")) << first->output();
  const std::size_t before = sway.commands().size();

  // The chosen preset also makes the two daemons distinguishable: only the second can answer
  // "preset comet (chosen)", so that status proves who now owns the control socket.
  auto second = startDaemon({"--replace", "--preset", "comet"});
  EXPECT_EQ(first->waitExit(10000), 0) << first->output();
  ASSERT_TRUE(waitForStatus("preset comet (chosen), 25 fps, playing\n")) << second->output();
  EXPECT_EQ(windowsTitledAfter(sway, before), (std::set<std::int64_t>{10, 11, 12}))
      << "the successor set every title itself";
  EXPECT_FALSE(anyReset()) << "no title went back to %title on the way";

  // A successor whose configuration does not load leaves the running daemon alone.
  scratch.write("config.toml", "[settings]\nfps = 0\n");
  auto refused = startDaemon({"--replace"});
  EXPECT_EQ(refused->waitExit(10000), 2);
  EXPECT_TRUE(second->running());
  EXPECT_FALSE(anyReset());

  ASSERT_EQ(::kill(second->pid(), SIGTERM), 0);
  EXPECT_EQ(second->waitExit(10000), 0);
  EXPECT_TRUE(anyReset());
}

// A predecessor that hands its windows over and then never lets go of its lock: the successor
// cannot go on, and nobody else will put those titles back.
TEST_F(ControlTest, ASuccessorThatCannotGoOnAfterTheHandoverPutsTheTitlesBack) {
  // The predecessor is played by two parts: this child holds the lock and ignores SIGTERM, while
  // the control server below answers for it. Both must sit in the runtime directory that the
  // successor is given.
  auto holderEnvironment = testing::lockHolderEnvironment(testing::kRuntimeLocation, false, /*ignoreTerm=*/true);
  holderEnvironment["XDG_RUNTIME_DIR"] = runtime.path();
  ChildProcess holder(testing::selfExecutable(), {}, holderEnvironment);
  ASSERT_TRUE(holder.waitForOutput("locked", 10000));
  auto server = ControlServer::listen(runtime.file("quorvex.sock"));
  ASSERT_TRUE(server) << server.error().message();
  // Declared after the server, so it is stopped and joined before the server is destroyed. The 20
  // ms poll lets it notice the stop request soon even if nobody connects.
  std::jthread serving([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::vector<pollfd> fds;
      (*server)->appendPollFds(fds);
      ::poll(fds.data(), fds.size(), 20);
      (*server)->serve([](std::string_view) { return std::string("ok\nwindows 11 12\n"); });
    }
  });

  auto successor = startDaemon({"--replace"});
  EXPECT_EQ(successor->waitExit(10000), 1);
  successor->readRest(5000);
  EXPECT_THAT(successor->output(), HasSubstr("previous quorvex did not exit within 2 seconds"));
  // The tree also holds window 10, but the handover named only 11 and 12, and only those are put
  // back.
  EXPECT_EQ(testing::windowsReset(sway), (std::set<std::int64_t>{11, 12}));
}

}  // namespace
}  // namespace quorvex
