// SPDX-License-Identifier: MIT
#include "daemon/main_loop.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "child_modes.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"
#include "support/fake_sway.hpp"
#include "thread_wake_ups.hpp"
#include "support/sway_command_model.hpp"
#include "text/terminal_columns.hpp"
#include "titles/title_animator.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::loopChildEnvironment;
using testing::selfExecutable;

// Runs the daemon's loop against a fake Sway and judges it by the requests and commands the fake
// has recorded. Free helpers read window ids out of those records. MainLoopTest runs the loop on a
// thread and ends it with a stop request, while MainLoopProcess runs it in a child process and
// ends it with signals. Tests prepare the tree, replies and settings before starting the loop,
// then wait for the first titles before they take the counts they compare with later.
FakeWindow tab(std::int64_t id, std::string name, std::string appId, bool focused = false) {
  FakeWindow window;
  window.id = id;
  window.name = std::move(name);
  window.appId = std::move(appId);
  window.focused = focused;
  window.width = 1920;
  return window;
}

// Window 10 has the focus and is the one expected to animate. The tests repeat the ids 10, 11 and
// 12 as literals, so a change here has to be made there too.
const std::vector<FakeWindow> kThreeTabs = {tab(10, "editor", "foot", true), tab(11, "notes", "foot"),
                                            tab(12, "mail", "thunderbird")};

Event event(std::string type, std::string change) {
  Event made;
  made.Type = std::move(type);
  made.Change = std::move(change);
  return made;
}

// Gives 10 for "[con_id=10] title_format ..." and nothing for a command of another form. Resets
// have this form as well, so callers that want drawn titles must sort them out themselves.
std::optional<std::int64_t> commandTarget(const std::string& command) {
  static const std::regex pattern(R"(^\[con_id=(\d+)\] title_format )");
  std::smatch match;
  if (!std::regex_search(command, match, pattern)) return std::nullopt;
  return std::stoll(match[1]);
}

// A reset ends in "%title" and is left out. The result is a set, so a window that was animated
// many times still counts once.
std::set<std::int64_t> titledWindows(const FakeSway& sway) {
  std::set<std::int64_t> ids;
  for (const auto& command : sway.commands()) {
    if (auto id = commandTarget(command); id && !command.ends_with("\"%title\"")) ids.insert(*id);
  }
  return ids;
}

std::size_t treeRequests(const FakeSway& sway) {
  std::size_t count = 0;
  for (const auto& request : sway.requests()) count += request.type == message_type::getTree ? 1 : 0;
  return count;
}

// The dereference relies on reset commands starting with a con_id criterion, as the pattern in
// commandTarget demands.
std::set<std::int64_t> resetWindows(const FakeSway& sway) {
  std::set<std::int64_t> ids;
  for (const auto& command : sway.commands()) {
    if (command.ends_with(" title_format \"%title\"")) ids.insert(*commandTarget(command));
  }
  return ids;
}

// The name passes through jsonQuote so that quotes or backslashes in it leave the event valid
// JSON.
std::string titleEvent(std::int64_t id, const std::string& name) {
  return R"({"change":"title","container":{"id":)" + std::to_string(id) + R"(,"type":"con","name":)" + jsonQuote(name) +
         "}}";
}

// Standard error of this process goes to a file while it lives.
class StderrCapture {
 public:
  // Works on the file descriptor rather than the stream, so it also catches output that bypasses
  // stdio. The flush comes first: text buffered earlier belongs to the old target, not to the
  // capture.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    // mkstemp writes the final name into this array, so it must be writable, and the path can be
    // copied only afterwards.
    char pattern[] = "/tmp/quorvex-stderr-XXXXXX";
    file_ = mkstemp(pattern);
    path_ = pattern;
    dup2(file_, STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    close(file_);
    unlink(path_.c_str());
  }
  // Opens the file anew by its path and reads from the beginning, which leaves the write position
  // of the capturing descriptor alone.
  std::string text() {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void restore() {
    if (saved_ < 0) return;
    // Flushed while the descriptor still points at the file, so the last buffered text is
    // captured. Setting saved_ to -1 afterwards turns the destructor's second call into a no-op.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
  int file_ = -1;
  std::string path_;
};

// The loop on a thread of the test, against a fake Sway, ended by a stop request.
class MainLoopTest : public ::testing::Test {
 protected:
  // The preset is a global, so its old value is kept for the destructor. The tree is in place
  // before a test can start the loop; a test that needs another one replaces it before start().
  MainLoopTest() {
    registerBuiltinPresets();
    savedPreset_ = selectedPreset;
    selectedPreset = "aurora";
    sway.setTree(fakeTreeJson(kThreeTabs));
  }
  ~MainLoopTest() override {
    // Ends a loop that a failed assertion left running. After get() the future is no longer valid,
    // so a loop that was already collected is not stopped twice. The preset is put back once the
    // loop's thread is done.
    if (loop_.valid()) stop();
    selectedPreset = savedPreset_;
  }

  // The loop's own thread records its kernel thread id before it enters runLoop, so the id is
  // known once the first titles have been seen. The loop runs at 25 frames per second and ends
  // through stopSource_.
  void start() {
    loop_ = std::async(std::launch::async, [this] {
      loopThread_ = ::gettid();
      return runLoop(Context{stopSource_.get_token(), std::nullopt}, sway.socketPath(), 25);
    });
  }
  // How often the loop's thread has gone to sleep: its wake-ups.
  std::int64_t loopWakeUps() const { return testing::threadWakeUps(loopThread_.load()); }
  // The loop's status, or -1 when it has not ended within `timeout`.
  int waitForEnd(std::chrono::milliseconds timeout) {
    // A time-out leaves the future valid, so the destructor can still end the loop. A real status
    // consumes the future: stop() must not follow.
    if (loop_.wait_for(timeout) != std::future_status::ready) return -1;
    return loop_.get();
  }
  // Waits without a limit for the loop to end, and get() may be called once per start(), so a test
  // calls this once at most.
  int stop() {
    stopSource_.request_stop();
    return loop_.get();
  }
  // Fits trees with exactly three windows; a test with fewer has to wait on its own condition.
  bool waitForAllTitles() {
    return sway.waitUntil([](const FakeSway& fake) { return titledWindows(fake).size() == 3; }, 5s);
  }

  FakeSway sway;
  RuntimeSettingsRestorer restoreSettings;

 private:
  std::string savedPreset_;
  std::stop_source stopSource_;
  std::future<int> loop_;
  // Atomic because the loop's thread writes it while the test's thread reads it.
  std::atomic<pid_t> loopThread_ = 0;
};

TEST_F(MainLoopTest, TitlesEveryWindowAnimatesTheFocusedOneAndResetsOnStop) {
  // Starts capturing before the loop does, so that a message from the very first frame would be
  // noticed.
  StderrCapture errors;
  start();
  ASSERT_TRUE(waitForAllTitles());
  // The focused window keeps changing; the others were set once.
  ASSERT_TRUE(sway.waitUntil(
      [](const FakeSway& fake) {
        std::size_t focusedUpdates = 0;
        for (const auto& command : fake.commands()) focusedUpdates += commandTarget(command) == 10 ? 1 : 0;
        return focusedUpdates >= 4;
      },
      5s));

  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
  EXPECT_EQ(resetWindows(sway), (std::set<std::int64_t>{10, 11, 12}));
  // The last commands are the three resets: nothing is drawn after them.
  const auto commands = sway.commands();
  // The index below starts at size minus three, which would wrap around for an unsigned size under
  // three; hence ASSERT and not EXPECT.
  ASSERT_GE(commands.size(), 3u);
  for (std::size_t i = commands.size() - 3; i < commands.size(); ++i) {
    EXPECT_TRUE(commands[i].ends_with("\"%title\"")) << commands[i];
  }
  EXPECT_TRUE(sway.waitUntil([](const FakeSway& fake) { return fake.openConnections() == 0; }, 2s))
      << "the stream and the client close their connections";
  errors.restore();
  EXPECT_EQ(errors.text(), "");
}

// Wake-ups are counted, not timed: their number does not depend on the machine's speed. Each
// title costs the timer's wake-up and the wait for Sway's reply; frames that would send the
// title already shown cost none.
TEST_F(MainLoopTest, WakesOnlyForTitlesThatChange) {
  start();
  ASSERT_TRUE(waitForAllTitles());
  const auto focusedTitles = [this] {
    std::int64_t count = 0;
    for (const auto& command : sway.commands()) count += commandTarget(command) == 10 ? 1 : 0;
    return count;
  };
  // Titles are read before wake-ups here and after them at the end, so the span of titles encloses
  // the span of wake-ups. A title sent between two readings can then only loosen the bound.
  const std::int64_t titlesBefore = focusedTitles();
  const std::int64_t wakeUpsBefore = loopWakeUps();
  ASSERT_GE(wakeUpsBefore, 0);
  constexpr int kSeconds = 3;
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const std::int64_t wakeUps = loopWakeUps() - wakeUpsBefore;
  const std::int64_t titles = focusedTitles() - titlesBefore;
  EXPECT_EQ(stop(), 0);
  RecordProperty("wake_ups", std::to_string(wakeUps));
  RecordProperty("titles", std::to_string(titles));
  ASSERT_GE(titles, 5 * kSeconds) << "aurora at 25 fps changes its title several times a second";
  // With the least accepted number of titles, 15 in 3 s, the bound is 2 * 15 + 3 = 33 wake-ups. A
  // timer that woke for each frame at 25 frames per second would reach about 75 on its own.
  EXPECT_LE(wakeUps, 2 * titles + kSeconds) << titles << " titles";
}

TEST_F(MainLoopTest, EndsOnSwaysShutdownEvent) {
  start();
  ASSERT_TRUE(waitForAllTitles());
  // The stream subscribes on its own time; without this wait the event could be pushed before
  // there is a receiver.
  ASSERT_TRUE(sway.waitForSubscribers(1));
  sway.pushEvent(message_type::shutdownEvent, R"({"change":"exit"})");
  // No stop was requested: the loop has to end by itself, and losing Sway this way is still an
  // orderly end with status 0.
  EXPECT_EQ(waitForEnd(3s), 0);
  EXPECT_EQ(resetWindows(sway), (std::set<std::int64_t>{10, 11, 12}));
}

// A message with control characters is printed quoted, with the escape byte as \x1b and the line
// break as \n, so it stays on one line. A plain message is printed without quotes.
TEST(TitleFormatErrors, SwaysWordsCannotBreakTheLineOrDriveTheTerminal) {
  StderrCapture errors;
  printTitleFormatError(Error("sway command failed: bad\x1b[2J\nthing"));
  printTitleFormatError(Error("sway command failed: plain words"));
  errors.restore();
  EXPECT_EQ(errors.text(),
            "Unable to update title format: \"sway command failed: bad\\x1b[2J\\nthing\"\n"
            "Unable to update title format: sway command failed: plain words\n");
}

TEST_F(MainLoopTest, EndsWhenTheSocketVanishesAndReportsTheFailedResets) {
  StderrCapture errors;
  start();
  ASSERT_TRUE(waitForAllTitles());
  ASSERT_TRUE(sway.waitForSubscribers(1));
  sway.vanish();
  // The status stays 0 although the resets cannot succeed; the failure shows in standard error
  // alone.
  EXPECT_EQ(waitForEnd(4s), 0);
  errors.restore();
  // Frames drawn before the stream noticed may have failed too; the resets come last, as one
  // line for the one cause that failed all three containers.
  const std::string text = errors.text();
  const auto resets = text.find("Unable to reset all title formats: could not reset 3 titles (containers 10, 11, 12): ");
  ASSERT_NE(resets, std::string::npos) << text;
  // One line break from the start of the reset message to the end of the text means that it is a
  // single line and that nothing follows it.
  EXPECT_EQ(std::count(text.begin() + static_cast<std::ptrdiff_t>(resets), text.end(), '\n'), 1) << text;
  EXPECT_TRUE(text.ends_with("\n")) << text;
}

TEST_F(MainLoopTest, OwnTitleEchoesFetchNoTreeButOtherEventsDo) {
  start();
  ASSERT_TRUE(waitForAllTitles());
  ASSERT_TRUE(sway.waitForSubscribers(1));

  // Play Sway: every title_format comes back as a "title" event of that window, name unchanged.
  std::atomic<bool> echoing = true;
  std::thread echo([&] {
    // Remembers how many commands were echoed, so that each is answered by one event even though
    // commands() returns the whole record on each call.
    std::size_t seen = 0;
    while (echoing) {
      const auto commands = sway.commands();
      for (; seen < commands.size(); ++seen) {
        const auto id = commandTarget(commands[seen]);
        // A command without a target gives an empty optional, which equals no id, so the search
        // finds nothing and no event is sent.
        const auto window = std::find_if(kThreeTabs.begin(), kThreeTabs.end(), [&](auto& w) { return w.id == id; });
        if (window != kThreeTabs.end()) sway.pushEvent(message_type::windowEvent, titleEvent(window->id, window->name));
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  const std::size_t treesBefore = treeRequests(sway);
  const std::size_t commandsBefore = sway.commands().size();
  std::this_thread::sleep_for(1500ms);
  echoing = false;
  // Joined before the first assertion, and no ASSERT may be placed between the thread's start and
  // this line: returning with a joinable thread would terminate the test process.
  echo.join();
  EXPECT_GT(sway.commands().size(), commandsBefore + 3) << "the focused title kept animating";
  EXPECT_EQ(treeRequests(sway), treesBefore) << "steady animation fetched the tree";

  // A renamed window is applied from its event alone (Sway draws a background title itself); a
  // focus change refreshes the tree.
  const std::size_t commandsBeforeRename = sway.commands().size();
  sway.pushEvent(message_type::windowEvent, titleEvent(11, "notes (edited)"));
  sway.pushEvent(message_type::windowEvent, R"({"change":"focus","container":{"id":11,"type":"con","name":"notes"}})");
  // Both events are pushed before the count is read. The focus change accounts for the one fetch,
  // so a second would have to come from the rename; the pause below gives it time to show up.
  EXPECT_TRUE(sway.waitUntil([&](const FakeSway& fake) { return treeRequests(fake) == treesBefore + 1; }, 3s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(treeRequests(sway), treesBefore + 1) << "the rename fetched the tree";
  // Asks for the commands afresh on each pass because the loop is still animating and the record
  // keeps growing.
  for (std::size_t i = commandsBeforeRename; i < sway.commands().size(); ++i) {
    EXPECT_EQ(sway.commands()[i].find("edited"), std::string::npos) << "Sway draws a background title itself";
  }
  EXPECT_EQ(stop(), 0);
}

TEST_F(MainLoopTest, AFullscreenFocusedWindowSilencesTheArtUntilItLeavesFullscreen) {
  std::vector<FakeWindow> windows = kThreeTabs;
  // Set in the tree before the start, so the loop meets the window already in fullscreen and no
  // art is drawn first.
  windows[0].fullscreenMode = 1;
  sway.setTree(fakeTreeJson(windows));
  start();
  ASSERT_TRUE(waitForAllTitles());
  ASSERT_TRUE(sway.waitForSubscribers(1));
  const auto focusedUpdates = [](const FakeSway& fake) {
    std::size_t updates = 0;
    for (const auto& command : fake.commands()) updates += commandTarget(command) == 10 ? 1 : 0;
    return updates;
  };
  const std::size_t commandsBefore = sway.commands().size();
  const std::size_t treesBefore = treeRequests(sway);
  std::this_thread::sleep_for(1s);
  // The title commands of all three windows are in the baseline, so one more command in this
  // second, for whichever window, fails the test.
  EXPECT_EQ(sway.commands().size(), commandsBefore) << "a title nobody sees was redrawn";
  EXPECT_EQ(treeRequests(sway), treesBefore);
  EXPECT_EQ(focusedUpdates(sway), 1u) << "the hidden title got its text once, without art";

  // The tree changes before the event is pushed. The other way round, the loop could react to the
  // event by fetching the tree that still says fullscreen.
  sway.setTree(fakeTreeJson(kThreeTabs));
  sway.pushEvent(message_type::windowEvent,
                 R"({"change":"fullscreen_mode","container":{"id":10,"type":"con","name":"editor"}})");
  // The count includes the one plain title from the start, so four means at least three new
  // updates.
  EXPECT_TRUE(sway.waitUntil([&](const FakeSway& fake) { return focusedUpdates(fake) >= 4; }, 3s)) << "the art resumed";
  EXPECT_EQ(stop(), 0);
}

TEST_F(MainLoopTest, WithoutAFocusedWindowTheTreeIsFetchedOnlyForEvents) {
  // Neither window has the focus, so nothing animates, and the wait below asks for two titles
  // instead of three.
  sway.setTree(fakeTreeJson({tab(11, "notes", "foot"), tab(12, "mail", "thunderbird")}));
  start();
  ASSERT_TRUE(sway.waitUntil([](const FakeSway& fake) { return titledWindows(fake).size() == 2; }, 5s));
  ASSERT_TRUE(sway.waitForSubscribers(1));
  const std::size_t treesBefore = treeRequests(sway);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(treeRequests(sway), treesBefore) << "an empty workspace polled the tree";
  sway.pushEvent(message_type::workspaceEvent, R"({"change":"focus"})");
  EXPECT_TRUE(sway.waitUntil([&](const FakeSway& fake) { return treeRequests(fake) == treesBefore + 1; }, 3s));
  // Leaves time for a further fetch: the event must cause exactly one and must not start a series.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(treeRequests(sway), treesBefore + 1);
  EXPECT_EQ(stop(), 0);
}

TEST_F(MainLoopTest, ReadsSwaysConfigAtStartAfterAReloadAndAfterReconnecting) {
  start();
  ASSERT_TRUE(waitForAllTitles());
  ASSERT_TRUE(sway.waitForSubscribers(1));
  auto configRequests = [](const FakeSway& fake) {
    std::size_t count = 0;
    for (const auto& request : fake.requests()) count += request.type == message_type::getConfig ? 1 : 0;
    return count;
  };
  EXPECT_EQ(configRequests(sway), 1u);
  const auto requests = sway.requests();
  // Subscriptions are skipped because they may arrive before or after the client's first request;
  // among the rest the config must come first.
  const auto firstOfClient =
      std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.type != message_type::subscribe; });
  ASSERT_NE(firstOfClient, requests.end());
  EXPECT_EQ(firstOfClient->type, message_type::getConfig) << "the markup mode is known before any title";
  sway.pushEvent(message_type::workspaceEvent, R"({"change":"reload"})");
  // The counts run on through the test: one request at the start, two after the reload, three
  // after the reconnection.
  EXPECT_TRUE(sway.waitUntil([&](const FakeSway& fake) { return configRequests(fake) == 2; }, 3s));

  // Sway drops the connections (as a restart would): the client dials again and asks again.
  StderrCapture errors;  // the command that met the dropped connection is reported
  sway.dropConnections();
  EXPECT_TRUE(sway.waitUntil([&](const FakeSway& fake) { return configRequests(fake) == 3; }, 5s));
  EXPECT_EQ(stop(), 0);
}

// Type and change must both match: a workspace focus shares the type and a window reload shares
// the change, and neither is enough.
TEST(EventMayChangeMarkupMode, OnlyOnAConfigurationReload) {
  EXPECT_TRUE(eventMayChangeMarkupMode(event("workspace", "reload")));
  EXPECT_FALSE(eventMayChangeMarkupMode(event("workspace", "focus")));
  EXPECT_FALSE(eventMayChangeMarkupMode(event("window", "reload")));
}

// A stand-in recorder on PATH that notes when it was started.
class FakeRecorder {
 public:
  // PATH is replaced by this one directory, so a lookup of parec finds the script and not an
  // installed recorder. Create the object before start(), because changing the environment while
  // another thread reads it is a data race.
  explicit FakeRecorder(const std::string& directory)
      : marker_(directory + "/recorder-started"), path_("PATH", directory) {
    const std::string script = directory + "/parec";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it can be run. It calls sleep by its full path since PATH no longer leads there, and
    // exec keeps the same process alive as the recorder.
    std::ofstream(script) << "#!/bin/sh\n: > '" << marker_ << "'\nexec /bin/sleep 30\n";
    chmod(script.c_str(), 0755);
  }
  bool started() const { return fs::exists(marker_); }

 private:
  struct pathOverride {
    pathOverride(const char* name, const std::string& value) : name_(name), old_(std::getenv(name)) {
      setenv(name, value.c_str(), 1);
    }
    ~pathOverride() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }
    const char* name_;
    std::string old_;
  };
  std::string marker_;
  pathOverride path_;
};

// The loop against fakes that say they are Sway 1.7, 1.10 and 1.12.
struct SwayRelease {
  const char* name;
  bool roundsTabEdges;   // 1.10+
  bool sendsOutputEvents;  // 1.9+
};

class MainLoopOnSwayRelease : public MainLoopTest, public ::testing::WithParamInterface<SwayRelease> {
 protected:
  // Takes the minor number from the release name, so "1.10" gives 10. The reply is set in the
  // constructor and is therefore ready before a test starts the loop. Doubled braces in the format
  // string come out as single ones.
  MainLoopOnSwayRelease() {
    const std::string name = GetParam().name;
    const std::string minor = name.substr(name.find('.') + 1);
    sway.setReply(message_type::getVersion,
                  fmt::format(R"({{"human_readable":"{}","variant":"sway","major":1,"minor":{},"patch":0}})", name, minor));
  }
  // Keeps the order of sending and includes resets, so after a stop the first entry is a drawn
  // title and the last is the reset.
  std::vector<std::string> commandsFor(std::int64_t id) const {
    std::vector<std::string> found;
    for (const auto& command : sway.commands()) {
      if (commandTarget(command) == id) found.push_back(command);
    }
    return found;
  }
  bool askedForOutputEvents() const {
    const auto requests = sway.requests();
    return std::ranges::any_of(requests, [](const RecordedRequest& r) {
      // Matches a subscription for output events alone; a payload that listed other events beside
      // it would not count.
      return r.type == message_type::subscribe && r.payload == R"(["output"])";
    });
  }
};

TEST_P(MainLoopOnSwayRelease, TabsAreAsWideAsThisSwayDrawsThem) {
  // Three tabs share 1280 pixels: up to 1.9 the first is 426 wide, from 1.10 it is 427. At 8.34
  // pixels a column the focused title then holds one column more.
  std::vector<FakeWindow> windows = kThreeTabs;
  // Integer division gives 426, the width without rounded edges; the 427 of newer releases has to
  // be worked out by the loop.
  for (FakeWindow& window : windows) window.width = 1280 / 3;
  sway.setTree(fakeTreeJson(windows));
  // 417 / 50 is 8.34 pixels a column, so 417 pixels hold exactly 50 columns and 416 only 49. One
  // pixel of tab width can thus show up as a whole column.
  settings.approxCharWidth = 417.0 / 50.0;
  start();
  ASSERT_TRUE(waitForAllTitles());
  EXPECT_EQ(stop(), 0);
  const auto titled = commandsFor(10);
  ASSERT_FALSE(titled.empty());
  // Measures what would appear on screen rather than the raw command: the command is parsed, the
  // title format expanded, and the drawn text taken from the result. The first command is used
  // because the last one is the reset.
  const auto read = testing::modelExecuteCommand(titled.front(), {});
  ASSERT_EQ(read.size(), 1u);
  // The command name and one argument: the quoting has kept the title in one piece despite its
  // spaces.
  ASSERT_EQ(read[0].argv.size(), 2u);
  const auto drawn = testing::modelDrawnText(testing::modelExpandTitleFormat(read[0].argv[1], "editor", "foot", false), false);
  ASSERT_TRUE(drawn.has_value());
  EXPECT_EQ(terminalColumns(*drawn), GetParam().roundsTabEdges ? 50 : 49) << *drawn;
}

TEST_P(MainLoopOnSwayRelease, ArtRestsWhileTheFocusedOutputIsSwitchedOff) {
  // Set before the start, so the output is off from the first frame on.
  sway.setReply(message_type::getOutputs, R"([{"name":"HEADLESS-1","active":true,"dpms":false,"power":false}])");
  start();
  ASSERT_TRUE(waitForAllTitles());
  ASSERT_TRUE(sway.waitForSubscribers(1));
  // Both directions matter: a release with output events must be asked for them, and one without
  // them must not.
  EXPECT_EQ(askedForOutputEvents(), GetParam().sendsOutputEvents);
  std::this_thread::sleep_for(1s);
  const std::size_t focusedUpdates = commandsFor(10).size();
  if (!GetParam().sendsOutputEvents) {
    // Without output events a switched-off output cannot be followed: nothing changes.
    EXPECT_GE(focusedUpdates, 4u) << "the art goes on";
    EXPECT_EQ(stop(), 0);
    return;
  }
  EXPECT_EQ(focusedUpdates, 1u) << "the focused title got its text once, without art";
  // The new reply has to be in place before the event, since the event is what makes the loop look
  // at the outputs again.
  sway.setReply(message_type::getOutputs, R"([{"name":"HEADLESS-1","active":true,"dpms":true,"power":true}])");
  const auto switchedOn = std::chrono::steady_clock::now();
  sway.pushEvent(message_type::outputEvent, R"({"change":"unspecified"})");
  ASSERT_TRUE(sway.waitUntil([&](const FakeSway&) { return commandsFor(10).size() >= 2; }, 3s)) << "the art resumed";
  EXPECT_LT(std::chrono::steady_clock::now() - switchedOn, 1s);
  EXPECT_TRUE(sway.waitUntil([&](const FakeSway&) { return commandsFor(10).size() >= 4; }, 3s)) << "and goes on";
  EXPECT_EQ(stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Releases, MainLoopOnSwayRelease,
                         ::testing::Values(SwayRelease{"1.7", false, false}, SwayRelease{"1.10", true, true},
                                           SwayRelease{"1.12", true, true}),
                         [](const auto& info) {
                           std::string name = std::string("sway_") + info.param.name;
                           // Test names may hold letters, digits and underscores but no dots, so
                           // "1.10" becomes "sway_1_10".
                           std::ranges::replace(name, '.', '_');
                           return name;
                         });

TEST_F(MainLoopTest, SoundPresetStartsTheRecorder) {
  FakeRecorder recorder(sway.directory());
  selectedPreset = "aurora_sound";
  start();
  ASSERT_TRUE(waitForAllTitles());
  // Titles do not wait for the recorder, so its marker may appear later than they do; polling with
  // a deadline keeps the usual case quick.
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!recorder.started() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(recorder.started());
  EXPECT_EQ(stop(), 0);
}

TEST_F(MainLoopTest, PlainPresetStartsNoRecorder) {
  FakeRecorder recorder(sway.directory());
  start();
  ASSERT_TRUE(waitForAllTitles());
  // Gives a recorder started by mistake time to leave its marker before the check.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(stop(), 0);
  EXPECT_FALSE(recorder.started());
}

// The loop in a process of its own, stopped by real signals.
class MainLoopProcess : public ::testing::TestWithParam<int> {
 protected:
  FakeSway sway;
  // Returns once the child has titled the three windows. EXPECT is used because ASSERT needs a
  // function that returns void; after a failed wait the child is still handed back and the caller
  // goes on.
  std::unique_ptr<ChildProcess> startLoop() {
    sway.setTree(fakeTreeJson(kThreeTabs));
    auto loop = std::make_unique<ChildProcess>(selfExecutable(), std::vector<std::string>{},
                                               loopChildEnvironment(sway.socketPath()), true);
    EXPECT_TRUE(sway.waitUntil([](const FakeSway& fake) { return titledWindows(fake).size() == 3; }, 5s));
    return loop;
  }
};

TEST_P(MainLoopProcess, SignalResetsTitlesAndExitsZero) {
  const int signal = GetParam();
  auto loop = startLoop();
  // Let the first round of commands be answered: a command cut by the stop has an unknown
  // outcome and is not one this run knows it changed.
  std::this_thread::sleep_for(300ms);
  const auto signalled = std::chrono::steady_clock::now();
  kill(loop->pid(), signal);
  kill(loop->pid(), signal);  // a second signal during the reset changes nothing
  EXPECT_EQ(loop->waitExit(3000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
  EXPECT_EQ(resetWindows(sway), (std::set<std::int64_t>{10, 11, 12}));
  EXPECT_EQ(loop->output(), "") << "an orderly stop prints nothing";
}

// SIGHUP: the terminal that started the daemon was closed.
INSTANTIATE_TEST_SUITE_P(StopSignals, MainLoopProcess, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// Used with TEST_F, so its test runs once and not once per signal. GetParam() has no value there;
// startLoop() does not need one.
class MainLoopProcessStall : public MainLoopProcess {};

TEST_F(MainLoopProcessStall, SignalCutsARequestBlockedInAStalledSway) {
  auto loop = startLoop();
  sway.stallEverything(true);
  // Wait until the loop sits in a request that will never be answered.
  const std::size_t answered = sway.requests().size();
  ASSERT_TRUE(sway.waitForRequests(answered + 1, 5s));
  std::this_thread::sleep_for(100ms);

  const auto signalled = std::chrono::steady_clock::now();
  kill(loop->pid(), SIGTERM);
  // Without the cut the stalled request would hold the loop for its 5-second time-out first;
  // the resets then get their own 2 seconds and fail against the stalled fake.
  EXPECT_EQ(loop->waitExit(4000), 0);
  // The limit leaves room for the 2 seconds of the resets but lies below the 5-second time-out, so
  // a request that was not cut would fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 3500ms);
  // The cut command itself may be reported too; the failed resets must be.
  EXPECT_NE(loop->output().find("Unable to reset all title formats: could not reset "), std::string::npos)
      << loop->output();
}

}  // namespace
}  // namespace quorvex
