// SPDX-License-Identifier: MIT
// The real daemon binary on a real headless Sway, run as the rig's unprivileged user, talking to
// Sway through a recording proxy so the test sees every request and every reply.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "daemon/instance_record.hpp"
#include "daemon_rig/daemon_rig_fixture.hpp"
#include "ipc/client.hpp"
#include "support/child_process.hpp"
#include "support/ipc_traffic.hpp"
#include "support/recording_proxy.hpp"
#include "support/sway_command_model.hpp"
#include "support/sway_rig.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::DaemonOnRealSway;
using testing::footWindows;
using testing::idsOf;
using testing::ProxiedMessage;
using testing::readFile;
using testing::RecordingProxy;
using testing::RigWindow;
using testing::SentTitleCommand;
using testing::summarizeTraffic;
using testing::titleCommandsFrom;

// Sway reads the command as one title_format with one argument, and nothing after it.
bool isOneSwayArgument(std::int64_t id, const std::string& quoted) {
  const auto parsed = testing::modelExecuteCommand("[con_id=" + std::to_string(id) + "] title_format " + quoted, {});
  return parsed.size() == 1 && parsed[0].argv.size() == 2 && parsed[0].argv[0] == "title_format";
}

TEST_F(DaemonOnRealSway, TitlesAnimationHostileTitlesAndResetOnSigterm) {
  // One window carries a title built to break a naive format: quotes, backslashes, markup, a
  // line break (foot drops it) and an attempt to smuggle in a command.
  const std::string pwned = "/tmp/quorvex-pwned-" + std::to_string(getpid());
  fs::remove(pwned);
  const fs::path titleFile = shared.path() / "hostile-title";
  std::ofstream(titleFile) << "Tom & Jerry \"quoted\" back\\slash <b>bold</b>\nline two \"; exec touch " << pwned
                           << "; \"";
  fs::permissions(titleFile, fs::perms(0644));
  SwayRigOptions options;
  options.idleWindows = 1;
  options.windowCommands = {"sleep 2147483647; :",
                            "printf '\\033]2;%s\\007' \"$(cat " + titleFile.string() + ")\"; exec sleep 2147483647"};
  options.font = "pango:monospace 10";
  options.debugLog = true;
  startRig(options);
  if (HasFatalFailure()) return;

  auto windows = footWindows(*rig);
  ASSERT_EQ(windows.size(), 3u);
  const auto hostile = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.name.starts_with("Tom"); });
  ASSERT_NE(hostile, windows.end());
  // Only the focused window's title is written out by us (the others are Sway's own %title):
  // focus the hostile one.
  auto focusing = rig->run({"swaymsg", "[con_id=" + std::to_string(hostile->id) + "] focus"});
  ASSERT_TRUE(focusing && focusing->status == 0) << (focusing ? focusing->output : focusing.error().message());
  for (auto& window : windows) window.focused = window.id == hostile->id;
  const auto focused = hostile;

  auto daemon = startDaemon({"--preset", "spectrum"});
  const pid_t pid = daemon->pid();
  ASSERT_TRUE(waitFor([&] { return !proxy->messages().empty(); }, 10s)) << daemon->output();
  const Clock::time_point firstContact = proxy->messages().front().at;

  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), pid)) == idsOf(windows); }, 5s));
  const auto titled = titleCommandsFrom(proxy->messages(), pid);
  EXPECT_LT(titled.back().at - firstContact, 1s) << "every window titled within a second";

  // Steady animation: the focused title keeps changing and the tree is never fetched again.
  // A narrow spectrum strip can hold one shape for most of a second, so the count of distinct
  // frames is awaited rather than expected after a fixed time.
  const Clock::time_point steadyFrom = Clock::now() + 500ms;
  std::this_thread::sleep_for(3s);
  const auto focusedFormatCount = [&] {
    std::set<std::string> formats;
    for (const auto& command : titleCommandsFrom(proxy->messages(), pid)) {
      if (command.id == focused->id) formats.insert(command.format);
    }
    return formats.size();
  };
  EXPECT_TRUE(waitFor([&] { return focusedFormatCount() >= 5; }, 10s))
      << "the focused title animates: " << focusedFormatCount() << " distinct titles";
  const auto messages = proxy->messages();
  const auto steady = summarizeTraffic(messages, pid, steadyFrom, Clock::now());
  EXPECT_EQ(steady.treeRequests, 0u) << "GET_TREE during steady animation";
  EXPECT_EQ(steady.otherRequests, 0u);
  EXPECT_EQ(steady.unchangedRepeats, 0u) << "a command that changes nothing, inside the 2 s repeat interval";
  EXPECT_EQ(steady.failedCommands, 0u);

  // Sway's font is pango: the hostile focused title arrives as markup-escaped text, in one
  // piece, inside one quoted argument; the other titles are Sway's own %title.
  std::size_t hostileCommands = 0;
  for (const auto& command : titleCommandsFrom(messages, pid)) {
    if (command.id != hostile->id) continue;
    ++hostileCommands;
    EXPECT_TRUE(isOneSwayArgument(command.id, command.format)) << command.format;
    // The tab is narrow: the title is cut after its quote mark.
    EXPECT_NE(command.format.find("Tom &amp; Jerry &quot;quot"), std::string::npos) << command.format;
    EXPECT_EQ(command.format.find_first_of("<\n"), std::string::npos) << command.format;
  }
  EXPECT_GE(hostileCommands, 1u);

  const fs::path screenshot = fs::path(std::getenv("QUORVEX_BINARY")).parent_path() / "daemon-rig-title-bars.png";
  auto grim = rig->run({"grim", "-g", "0,0 1280x60", "-"});
  ASSERT_TRUE(grim && grim->status == 0) << (grim ? grim->output : grim.error().message());
  std::ofstream(screenshot, std::ios::binary) << grim->output;
  std::cout << "title bars: " << screenshot.string() << "\n";

  const auto signalled = Clock::now();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(daemon->waitExit(3000), 0);
  EXPECT_LT(Clock::now() - signalled, 2s);
  EXPECT_EQ(daemon->output(), "") << "the daemon prints nothing";

  const auto all = proxy->messages();
  std::map<std::int64_t, std::string> lastFormat;
  for (const auto& command : titleCommandsFrom(all, pid)) lastFormat[command.id] = command.format;
  for (const auto& window : windows) EXPECT_EQ(lastFormat[window.id], "\"%title\"") << window.id;

  // Sway accepted every command, ran none of the smuggled text, and parsed every markup.
  std::size_t replies = 0;
  std::size_t requests = 0;
  for (const auto& message : all) {
    if (message.peer != pid || message.type != message_type::runCommand) continue;
    if (message.fromClient) {
      ++requests;
      continue;
    }
    ++replies;
    EXPECT_TRUE(CheckRunCommandResponse(message.type, message.payload)) << message.payload;
  }
  EXPECT_EQ(replies, requests);
  EXPECT_FALSE(fs::exists(pwned));
  const std::string log = readFile(rig->logPath());
  EXPECT_EQ(log.find("pango_parse_markup"), std::string::npos);
  EXPECT_EQ(log.find("Error on line"), std::string::npos);
}

// Voluntary context switches of the daemon's main thread: each is one wake-up of its poll().
std::uint64_t mainThreadWakeups(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stoull(line.substr(line.find(':') + 1));
  }
  return 0;
}

TEST_F(DaemonOnRealSway, FullscreenFocusedWindowCostsNothingUntilItShowsAgain) {
  SwayRigOptions options;
  options.idleWindows = 3;
  startRig(options);
  if (HasFatalFailure()) return;
  const auto windows = footWindows(*rig);
  ASSERT_EQ(windows.size(), 3u);
  const auto focused = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.focused; });
  ASSERT_NE(focused, windows.end());

  auto daemon = startDaemon({"--preset", "spectrum"});
  const pid_t pid = daemon->pid();
  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), pid)) == idsOf(windows); }, 10s))
      << daemon->output();

  auto swaymsg = [&](const char* what) {
    auto ran = rig->run({"swaymsg", "fullscreen", what});
    ASSERT_TRUE(ran && ran->status == 0) << (ran ? ran->output : ran.error().message());
  };
  swaymsg("enable");
  std::this_thread::sleep_for(1s);
  const Clock::time_point quietFrom = Clock::now();
  const std::uint64_t wakeupsBefore = mainThreadWakeups(pid);
  std::this_thread::sleep_for(2s);
  const std::uint64_t wakeupsAfter = mainThreadWakeups(pid);
  const auto quiet = summarizeTraffic(proxy->messages(), pid, quietFrom, Clock::now());
  EXPECT_EQ(quiet.commands, 0u) << "commands for a title nobody sees";
  EXPECT_EQ(quiet.treeRequests, 0u);
  EXPECT_EQ(wakeupsAfter, wakeupsBefore) << "the frame timer kept waking the daemon";

  const Clock::time_point shownAt = Clock::now();
  swaymsg("disable");
  ASSERT_TRUE(waitFor(
      [&] {
        std::set<std::string> formats;
        for (const auto& command : titleCommandsFrom(proxy->messages(), pid)) {
          if (command.id == focused->id && command.at >= shownAt) formats.insert(command.format);
        }
        return formats.size() >= 3;
      },
      5s))
      << "the art resumed";

  // Another client replaces a background window's format: ours goes back, once.
  const auto background = std::find_if(windows.begin(), windows.end(), [](auto& w) { return !w.focused; });
  const Clock::time_point hijackedAt = Clock::now();
  auto hijack = rig->run({"swaymsg", "[con_id=" + std::to_string(background->id) + "] title_format hijacked"});
  ASSERT_TRUE(hijack && hijack->status == 0) << (hijack ? hijack->output : hijack.error().message());
  const auto restoredCommands = [&] {
    std::size_t count = 0;
    for (const auto& command : titleCommandsFrom(proxy->messages(), pid)) {
      count += command.id == background->id && command.at >= hijackedAt ? 1 : 0;
    }
    return count;
  };
  EXPECT_TRUE(waitFor([&] { return restoredCommands() >= 1; }, 5s)) << "a foreign title_format stayed";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(restoredCommands(), 1u) << "our own echo was taken for another foreign change";

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(daemon->waitExit(3000), 0);
  EXPECT_EQ(daemon->output(), "");
}

TEST_F(DaemonOnRealSway, OneDaemonPerUser) {
  SwayRigOptions options;
  options.idleWindows = 3;
  startRig(options);
  if (HasFatalFailure()) return;
  const auto windows = idsOf(footWindows(*rig));
  const fs::path lockPath = fs::path(rig->runtimeDir()) / "morrowick.pid";
  auto recordedPid = [&] {
    auto record = decodeInstanceRecord(readFile(lockPath));
    return record ? record->PID : 0;
  };

  // The tab bar as Sway draws it with every title plain: what a takeover must never show.
  const std::int64_t tabHeight = [&] {
    Client client(rig->socket());
    auto tree = client.GetTree(Context::background());
    std::int64_t height = 0;
    const std::function<void(const TreeNode&)> find = [&](const TreeNode& node) {
      if (node.AppID && *node.AppID == "foot") height = std::max(height, node.DecoRect.Height);
      for (const auto& child : node.Nodes) {
        if (child) find(*child);
      }
    };
    if (tree) find(**tree);
    return height;
  }();
  ASSERT_GT(tabHeight, 0);
  const auto tabBar = [&] {
    auto grim = rig->run({"grim", "-t", "ppm", "-g", "0,0 1280x" + std::to_string(tabHeight), "-"});
    return grim && grim->status == 0 ? grim->output : std::string();
  };
  const std::string plainTabBar = tabBar();
  ASSERT_FALSE(plainTabBar.empty()) << "grim took no screenshot";

  auto first = startDaemon();
  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), first->pid())) == windows; }, 10s))
      << first->output();
  EXPECT_EQ(recordedPid(), first->pid());
  ASSERT_TRUE(waitFor([&] { return tabBar() != plainTabBar; }, 5s)) << "Sway drew the titles";

  auto second = startDaemon();
  EXPECT_EQ(second->waitExit(5000), 0);
  EXPECT_EQ(second->output(), "") << "a second start leaves quietly";
  EXPECT_TRUE(first->running());

  // The takeover hands the titles over: the replaced daemon puts none back, the replacement
  // sets them all, and no screenshot taken across it shows the plain tab bar.
  const auto replacing = Clock::now();
  auto replacement = startDaemon({"--replace"});
  std::size_t screenshots = 0;
  std::size_t plainScreenshots = 0;
  const auto replacementTitledAll = [&] {
    return idsOf(titleCommandsFrom(proxy->messages(), replacement->pid())) == windows;
  };
  while (Clock::now() - replacing < 5s && !(replacementTitledAll() && !first->running())) {
    const std::string shot = tabBar();
    ++screenshots;
    if (shot == plainTabBar) ++plainScreenshots;
  }
  for (int i = 0; i < 5; ++i) plainScreenshots += tabBar() == plainTabBar ? 1 : 0;
  RecordProperty("takeover_screenshots", std::to_string(screenshots + 5));
  EXPECT_EQ(plainScreenshots, 0u) << "of " << screenshots + 5 << " screenshots across the takeover";
  EXPECT_EQ(first->waitExit(3000), 0);
  EXPECT_LT(Clock::now() - replacing, 5500ms) << "includes starting the replacement";
  EXPECT_EQ(first->output(), "");
  std::set<std::int64_t> reset;
  for (const auto& command : titleCommandsFrom(proxy->messages(), first->pid())) {
    if (command.format == "\"%title\"") reset.insert(command.id);
  }
  EXPECT_EQ(reset, std::set<std::int64_t>{}) << "the replaced daemon handed its titles over";
  ASSERT_TRUE(waitFor([&] { return recordedPid() == replacement->pid(); }, 3s));
  ASSERT_TRUE(waitFor(replacementTitledAll, 5s));
  EXPECT_TRUE(replacement->running());
  kill(replacement->pid(), SIGTERM);
  EXPECT_EQ(replacement->waitExit(3000), 0);

  std::vector<std::unique_ptr<ChildProcess>> starts;
  for (int i = 0; i < 12; ++i) starts.push_back(startDaemon());
  auto running = [&] {
    return std::count_if(starts.begin(), starts.end(), [](auto& start) { return start->running(); });
  };
  EXPECT_TRUE(waitFor([&] { return running() <= 1; }, 15s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(running(), 1);
  for (auto& start : starts) {
    if (start->running()) {
      EXPECT_TRUE(waitFor([&] { return recordedPid() == start->pid(); }, 3s));
      kill(start->pid(), SIGTERM);
      EXPECT_EQ(start->waitExit(3000), 0);
    } else {
      EXPECT_EQ(start->waitExit(0), 0);
    }
    EXPECT_EQ(start->output(), "");
  }
}

// A process that is not our child: gone once kill() finds nothing or only a zombie is left.
bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

// Sway killed or crashed leaves its socket file behind. The daemon must take that for the end of
// the session and free its lock, so that the next session's `exec quorvex` gets titles at once.
class CrashedSway : public DaemonOnRealSway, public ::testing::WithParamInterface<int> {};

TEST_P(CrashedSway, EndsTheDaemonAndTheNextSessionsExecGetsTitles) {
  SwayRigOptions options;
  options.idleWindows = 3;
  startRig(options);
  if (HasFatalFailure()) return;
  const auto windows = idsOf(footWindows(*rig));
  ASSERT_EQ(windows.size(), 3u);
  auto daemon = startDaemon();
  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), daemon->pid())) == windows; }, 10s))
      << daemon->output();

  const std::string oldSocket = rig->socket();
  const auto killed = Clock::now();
  ASSERT_EQ(::kill(rig->swayPid(), GetParam()), 0);
  EXPECT_EQ(daemon->waitExit(3000), 0) << daemon->output();
  EXPECT_LT(Clock::now() - killed, 2s);
  EXPECT_TRUE(fs::exists(oldSocket)) << "the premise: a crashed Sway leaves its socket file";

  // The next session, at once: a new Sway in the same runtime directory whose configuration
  // starts quorvex (through a proxy of its own, to see what it sends).
  const std::string nextSocket = rig->runtimeDir() + "/sway-next.sock";
  RecordingProxy nextProxy((shared.path() / "next.sock").string(), nextSocket);
  SwayRigOptions next;
  next.idleWindows = 3;
  next.socket = nextSocket;
  next.configLines = {"exec " + shared.binary() + " --socket " + nextProxy.path()};
  ASSERT_TRUE(rig->restart(next));
  const auto nextWindows = idsOf(footWindows(*rig));
  ASSERT_EQ(nextWindows.size(), 3u);
  const auto windowsUp = Clock::now();
  pid_t execd = 0;
  const bool titled = waitFor(
      [&] {
        std::map<pid_t, std::set<std::int64_t>> byPeer;
        for (const auto& message : nextProxy.messages()) {
          if (message.fromClient && message.type == message_type::runCommand) byPeer[message.peer];
        }
        for (const auto& [peer, ignored] : byPeer) {
          if (idsOf(titleCommandsFrom(nextProxy.messages(), peer)) == nextWindows) execd = peer;
        }
        return execd != 0;
      },
      2s);
  EXPECT_TRUE(titled) << "every window of the new session titled within 2 s";
  EXPECT_LT(Clock::now() - windowsUp, 2500ms);
  if (execd != 0) {
    ::kill(execd, SIGTERM);
    EXPECT_TRUE(waitFor([&] { return processGone(execd); }, 3s));
  }
}

INSTANTIATE_TEST_SUITE_P(KilledOrSegfaulted, CrashedSway, ::testing::Values(SIGKILL, SIGSEGV));

// SIGHUP (the terminal that ran quorvex was closed) ends it in order. Sway's Pango font sits in a
// file the main configuration includes through a glob and a variable: titles still go out
// escaped.
TEST_F(DaemonOnRealSway, SighupResetsTitlesAndIncludedPangoFontIsSeen) {
  const fs::path fonts = shared.path() / "fonts";
  fs::create_directory(fonts);
  fs::permissions(fonts, fs::perms(0755));
  std::ofstream(fonts / "10-plain.conf") << "font monospace 10\n";
  std::ofstream(fonts / "20-pango.conf") << "font pango:monospace 10\n";
  for (const char* name : {"10-plain.conf", "20-pango.conf"}) fs::permissions(fonts / name, fs::perms(0644));
  SwayRigOptions options;
  options.idleWindows = 1;
  options.windowCommands = {"printf '\\033]2;%s\\007' 'Tom & Jerry <b>bold</b>'; exec sleep 2147483647"};
  options.configLines = {"set $fonts " + fonts.string(), "include $fonts/*.conf"};
  options.debugLog = true;
  startRig(options);
  if (HasFatalFailure()) return;
  const auto windows = footWindows(*rig);
  const auto hostile = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.name.starts_with("Tom"); });
  ASSERT_NE(hostile, windows.end());
  // Only the focused window's own title is written out (the others are Sway's %title).
  auto focusing = rig->run({"swaymsg", "[con_id=" + std::to_string(hostile->id) + "] focus"});
  ASSERT_TRUE(focusing && focusing->status == 0) << (focusing ? focusing->output : focusing.error().message());

  auto daemon = startDaemon();
  const pid_t pid = daemon->pid();
  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), pid)) == idsOf(windows); }, 10s))
      << daemon->output();
  const std::string hostileFormat = lastFormats(pid).at(hostile->id);
  EXPECT_NE(hostileFormat.find("Tom &amp; Jerry &lt;b&gt;bold&lt;/b&gt;"), std::string::npos) << hostileFormat;

  const auto hungUp = Clock::now();
  ASSERT_EQ(::kill(pid, SIGHUP), 0);
  EXPECT_EQ(daemon->waitExit(3000), 0);
  EXPECT_LT(Clock::now() - hungUp, 2s);
  EXPECT_EQ(daemon->output(), "");
  for (const auto& [id, format] : lastFormats(pid)) EXPECT_EQ(format, "\"%title\"") << id;
  EXPECT_EQ(readFile(rig->logPath()).find("pango_parse_markup"), std::string::npos);
}

// Standard error is a pipe nobody reads any more, and Sway stalls long enough for a title update
// to time out: the daemon's complaint meets a closed pipe. It must live on and reset in order.
TEST_F(DaemonOnRealSway, ClosedStandardErrorDoesNotKillTheDaemon) {
  SwayRigOptions options;
  options.idleWindows = 2;
  startRig(options);
  if (HasFatalFailure()) return;
  const auto windows = idsOf(footWindows(*rig));

  int errPipe[2];
  ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<std::string> argvStrings = daemonArgv({"--preset", "spectrum"});
  argvStrings.insert(argvStrings.begin(), "/bin/bash");
  std::vector<char*> argv;
  for (auto& arg : argvStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, "/bin/bash", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errPipe[1]);
  ::close(errPipe[0]);  // from now on every write to its standard error meets a closed pipe
  ASSERT_EQ(spawned, 0);
  auto reap = [pid](int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (Clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  };
  if (!waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), pid)) == windows; }, 10s)) {
    ADD_FAILURE() << "no titles";
    reap(0);
    return;
  }

  ASSERT_EQ(::kill(rig->swayPid(), SIGSTOP), 0);
  const std::size_t sentBefore = titleCommandsFrom(proxy->messages(), pid).size();
  // A frame's command gets no answer; after its 5-second time-out the failure is printed.
  std::this_thread::sleep_for(6500ms);
  ::kill(rig->swayPid(), SIGCONT);
  EXPECT_GT(titleCommandsFrom(proxy->messages(), pid).size(), sentBefore) << "a command was sent into the stall";
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::kill(pid, 0), 0) << "the daemon survived writing to a closed standard error";
  ::kill(pid, SIGTERM);
  EXPECT_EQ(reap(3000), 0);
  for (const auto& [id, format] : lastFormats(pid)) EXPECT_EQ(format, "\"%title\"") << id;
}

// A window whose title turns empty stops being one of ours while it still exists: it gets its
// plain title back at once. A window closed while the daemon could not yet know makes Sway answer
// "No matching node.": the daemon forgets it without a word.
TEST_F(DaemonOnRealSway, WindowsThatChangeKindOrCloseUnseen) {
  const fs::path go = shared.path() / "empty-title-now";
  SwayRigOptions options;
  options.idleWindows = 1;
  options.windowCommands = {"printf '\\033]2;soon empty\\007'; while [ ! -e " + go.string() +
                                " ]; do sleep 0.05; done; printf '\\033]2;\\007'; exec sleep 2147483647",
                            "exec sleep 2147483647"};
  startRig(options);
  if (HasFatalFailure()) return;
  const auto windows = footWindows(*rig);
  ASSERT_EQ(windows.size(), 3u);
  const auto emptied = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.name == "soon empty"; });
  ASSERT_NE(emptied, windows.end());

  auto daemon = startDaemon({"--preset", "spectrum"});
  const pid_t pid = daemon->pid();
  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), pid)) == idsOf(windows); }, 10s))
      << daemon->output();

  std::ofstream(go) << "";
  ASSERT_TRUE(waitFor([&] { return lastFormats(pid)[emptied->id] == "\"%title\""; }, 2s))
      << "the emptied window keeps " << lastFormats(pid)[emptied->id];
  EXPECT_EQ(footWindows(*rig).size(), 3u) << "it still exists";

  // Close the focused window while the daemon is frozen: on waking its frame timer is due before
  // it has read the close event, so it draws for a window Sway no longer has.
  const auto focused = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.focused; });
  ASSERT_NE(focused, windows.end());
  Client client(rig->socket());
  auto tree = client.GetTree(Context::background());
  ASSERT_TRUE(tree);
  pid_t focusedClient = 0;
  std::function<void(const TreeNode&)> find = [&](const TreeNode& node) {
    if (node.ID == focused->id) focusedClient = static_cast<pid_t>(node.PID);
    for (const auto* list : {&node.Nodes, &node.FloatingNodes}) {
      for (const auto& child : *list) {
        if (child) find(*child);
      }
    }
  };
  find(**tree);
  ASSERT_GT(focusedClient, 0);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  ::kill(focusedClient, SIGKILL);
  EXPECT_TRUE(waitFor([&] { return footWindows(*rig).size() == 2; }, 5s));
  std::this_thread::sleep_for(200ms);
  ::kill(pid, SIGCONT);
  std::this_thread::sleep_for(1500ms);

  std::size_t noMatch = 0;
  for (const auto& message : proxy->messages()) {
    if (!message.fromClient && message.peer == pid && message.type == message_type::runCommand &&
        message.payload.find("No matching node.") != std::string::npos) {
      ++noMatch;
    }
  }
  // Whether the frame is drawn before the close event is read depends on the scheduler (under a
  // sanitizer the event usually wins), so a missed premise is reported, not failed; the answer
  // itself is covered deterministically by the animator's tests against the fake Sway.
  if (noMatch == 0) std::cout << "note: no command reached Sway after the window had gone this time\n";

  ::kill(pid, SIGTERM);
  EXPECT_EQ(daemon->waitExit(3000), 0);
  EXPECT_EQ(daemon->output(), "") << "a window that has gone is no failure to report";
  std::size_t afterEmptied = 0;
  bool sawReset = false;
  for (const auto& command : titleCommandsFrom(proxy->messages(), pid)) {
    if (command.id != emptied->id) continue;
    if (sawReset) ++afterEmptied;
    sawReset = sawReset || command.format == "\"%title\"";
  }
  EXPECT_EQ(afterEmptied, 0u) << "nothing more for the untitled window, not even a second reset";
}

}  // namespace
}  // namespace quorvex
