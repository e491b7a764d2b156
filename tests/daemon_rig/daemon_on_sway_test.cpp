// The real daemon binary on a real headless Sway, run as the rig's unprivileged user, talking to
// Sway through a recording proxy so the test sees every request and every reply.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "daemon/instance_record.hpp"
#include "ipc/client.hpp"
#include "support/ipc_traffic.hpp"
#include "support/recording_proxy.hpp"
#include "support/child_process.hpp"
#include "support/sway_command_model.hpp"
#include "support/sway_rig.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::ProxiedMessage;
using testing::RecordingProxy;
using testing::SentTitleCommand;
using testing::summarizeTraffic;
using testing::titleCommandsFrom;

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory every user may read, holding a copy of the binary (CI's checkout may sit where
// the rig user cannot enter), the proxy socket and test inputs; removed afterwards.
class SharedDirectory {
 public:
  SharedDirectory() {
    char pattern[] = "/tmp/quorvex-daemon-rig-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    const char* binary = std::getenv("QUORVEX_BINARY");
    if (binary == nullptr) throw std::runtime_error("QUORVEX_BINARY is not set");
    fs::copy_file(binary, path_ / "quorvex");
    fs::permissions(path_ / "quorvex", fs::perms(0755));
  }
  ~SharedDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string binary() const { return (path_ / "quorvex").string(); }

 private:
  fs::path path_;
};

struct RigWindow {
  std::int64_t id = 0;
  bool focused = false;
  std::string name;
};

void collectFootWindows(const TreeNode& node, std::vector<RigWindow>& out) {
  if (node.AppID && *node.AppID == "foot") out.push_back({node.ID, node.Focused, node.Name});
  for (const auto* list : {&node.Nodes, &node.FloatingNodes}) {
    for (const auto& child : *list) {
      if (child) collectFootWindows(*child, out);
    }
  }
}

std::vector<RigWindow> footWindows(const SwayRig& rig) {
  Client client(rig.socket());
  auto tree = client.GetTree(Context::background());
  if (!tree) throw std::runtime_error(tree.error().message());
  std::vector<RigWindow> windows;
  collectFootWindows(**tree, windows);
  return windows;
}

// Sway reads the command as one title_format with one argument, and nothing after it.
bool isOneSwayArgument(std::int64_t id, const std::string& quoted) {
  const auto parsed = testing::modelExecuteCommand("[con_id=" + std::to_string(id) + "] title_format " + quoted, {});
  return parsed.size() == 1 && parsed[0].argv.size() == 2 && parsed[0].argv[0] == "title_format";
}

std::set<std::int64_t> idsOf(const std::vector<SentTitleCommand>& commands) {
  std::set<std::int64_t> ids;
  for (const auto& command : commands) ids.insert(command.id);
  return ids;
}

std::set<std::int64_t> idsOf(const std::vector<RigWindow>& windows) {
  std::set<std::int64_t> ids;
  for (const auto& window : windows) ids.insert(window.id);
  return ids;
}

class DaemonOnRealSway : public ::testing::Test {
 protected:
  void startRig(const SwayRigOptions& options) {
    auto started = SwayRig::start(options);
    ASSERT_TRUE(started) << started.error().message();
    rig = std::move(*started);
    proxy = std::make_unique<RecordingProxy>((shared.path() / "sway.sock").string(), rig->socket());
  }

  // The daemon as the rig user, through the rig's environment, talking to the proxy. The script
  // execs all the way down, so the child's pid is the daemon's.
  std::unique_ptr<ChildProcess> startDaemon(std::vector<std::string> arguments = {}) {
    std::vector<std::string> argv{SwayRig::scriptPath(), "run", rig->directory(), shared.binary(),
                                  "--socket", proxy->path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>("/bin/bash", argv, std::map<std::string, std::string>{}, true);
  }

  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  SharedDirectory shared;
  std::unique_ptr<SwayRig> rig;
  std::unique_ptr<RecordingProxy> proxy;
};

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

  const auto windows = footWindows(*rig);
  ASSERT_EQ(windows.size(), 3u);
  const auto focused = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.focused; });
  ASSERT_NE(focused, windows.end());
  const auto hostile = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.name.starts_with("Tom"); });
  ASSERT_NE(hostile, windows.end());

  auto daemon = startDaemon({"--preset", "spectrum"});
  const pid_t pid = daemon->pid();
  ASSERT_TRUE(waitFor([&] { return !proxy->messages().empty(); }, 10s)) << daemon->output();
  const Clock::time_point firstContact = proxy->messages().front().at;

  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), pid)) == idsOf(windows); }, 5s));
  const auto titled = titleCommandsFrom(proxy->messages(), pid);
  EXPECT_LT(titled.back().at - firstContact, 1s) << "every window titled within a second";

  // Steady animation: the focused title keeps changing and the tree is never fetched again.
  const Clock::time_point steadyFrom = Clock::now() + 500ms;
  std::this_thread::sleep_for(3s);
  const auto messages = proxy->messages();
  std::set<std::string> focusedFormats;
  for (const auto& command : titleCommandsFrom(messages, pid)) {
    if (command.id == focused->id) focusedFormats.insert(command.format);
  }
  EXPECT_GE(focusedFormats.size(), 5u) << "the focused title animates";
  const auto steady = summarizeTraffic(messages, pid, steadyFrom, Clock::now());
  EXPECT_EQ(steady.treeRequests, 0u) << "GET_TREE during steady animation";
  EXPECT_EQ(steady.otherRequests, 0u);
  EXPECT_EQ(steady.unchangedRepeats, 0u) << "a command that changes nothing, inside the 2 s repeat interval";
  EXPECT_EQ(steady.failedCommands, 0u);

  // Sway's font is pango: the hostile title arrives as markup-escaped text, in one piece, inside
  // one quoted argument.
  std::size_t hostileCommands = 0;
  for (const auto& command : titleCommandsFrom(messages, pid)) {
    if (command.id != hostile->id) continue;
    ++hostileCommands;
    EXPECT_TRUE(isOneSwayArgument(command.id, command.format)) << command.format;
    EXPECT_NE(command.format.find("Tom &amp; Jerry"), std::string::npos) << command.format;
    EXPECT_NE(command.format.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos) << command.format;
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
  for (const auto& message : all) {
    if (message.fromClient || message.peer != pid || message.type != message_type::runCommand) continue;
    ++replies;
    EXPECT_TRUE(CheckRunCommandResponse(message.type, message.payload)) << message.payload;
  }
  EXPECT_EQ(replies, titleCommandsFrom(all, pid).size());
  EXPECT_FALSE(fs::exists(pwned));
  const std::string log = readFile(rig->logPath());
  EXPECT_EQ(log.find("pango_parse_markup"), std::string::npos);
  EXPECT_EQ(log.find("Error on line"), std::string::npos);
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

  auto first = startDaemon();
  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), first->pid())) == windows; }, 10s))
      << first->output();
  EXPECT_EQ(recordedPid(), first->pid());

  auto second = startDaemon();
  EXPECT_EQ(second->waitExit(5000), 0);
  EXPECT_EQ(second->output(), "") << "a second start leaves quietly";
  EXPECT_TRUE(first->running());

  const auto replacing = Clock::now();
  auto replacement = startDaemon({"--replace"});
  EXPECT_EQ(first->waitExit(3000), 0);
  EXPECT_LT(Clock::now() - replacing, 2500ms) << "includes starting the replacement";
  EXPECT_EQ(first->output(), "");
  std::set<std::int64_t> reset;
  for (const auto& command : titleCommandsFrom(proxy->messages(), first->pid())) {
    if (command.format == "\"%title\"") reset.insert(command.id);
  }
  EXPECT_EQ(reset, windows) << "the replaced daemon put its titles back";
  ASSERT_TRUE(waitFor([&] { return recordedPid() == replacement->pid(); }, 3s));
  ASSERT_TRUE(waitFor([&] { return idsOf(titleCommandsFrom(proxy->messages(), replacement->pid())) == windows; }, 5s));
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

}  // namespace
}  // namespace quorvex
