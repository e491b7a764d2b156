// SPDX-License-Identifier: MIT
#pragma once

// The real daemon binary on a real headless Sway, run as the rig's unprivileged user, talking to
// Sway through a recording proxy so the test sees every request and every reply: the fixture the
// daemon-on-Sway suites share.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "support/child_process.hpp"
#include "support/ipc_traffic.hpp"
#include "support/recording_proxy.hpp"
#include "support/sway_rig.hpp"

namespace quorvex::testing {

inline std::string readFile(const std::filesystem::path& path) {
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
    using std::filesystem::perms;
    std::filesystem::permissions(
        path_, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    const char* binary = std::getenv("QUORVEX_BINARY");
    if (binary == nullptr) throw std::runtime_error("QUORVEX_BINARY is not set");
    std::filesystem::copy_file(binary, path_ / "quorvex");
    std::filesystem::permissions(path_ / "quorvex", std::filesystem::perms(0755));
  }
  ~SharedDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string binary() const { return (path_ / "quorvex").string(); }

 private:
  std::filesystem::path path_;
};

struct RigWindow {
  std::int64_t id = 0;
  bool focused = false;
  std::string name;
};

inline void collectFootWindows(const TreeNode& node, std::vector<RigWindow>& out) {
  if (node.AppID && *node.AppID == "foot") out.push_back({node.ID, node.Focused, node.Name});
  for (const auto* list : {&node.Nodes, &node.FloatingNodes}) {
    for (const auto& child : *list) {
      if (child) collectFootWindows(*child, out);
    }
  }
}

inline std::vector<RigWindow> footWindows(const SwayRig& rig) {
  Client client(rig.socket());
  auto tree = client.GetTree(Context::background());
  if (!tree) throw std::runtime_error(tree.error().message());
  std::vector<RigWindow> windows;
  collectFootWindows(**tree, windows);
  return windows;
}

inline std::set<std::int64_t> idsOf(const std::vector<SentTitleCommand>& commands) {
  std::set<std::int64_t> ids;
  for (const auto& command : commands) ids.insert(command.id);
  return ids;
}

inline std::set<std::int64_t> idsOf(const std::vector<RigWindow>& windows) {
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

  // The daemon as the rig user, through the rig's environment (plus `environment`, NAME=VALUE
  // entries), talking to the proxy. The script and env exec all the way down, so the child's pid
  // is the daemon's.
  std::vector<std::string> daemonArgv(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> argv{SwayRig::scriptPath(), "run", rig->directory()};
    if (!environment.empty()) {
      argv.push_back("env");
      argv.insert(argv.end(), environment.begin(), environment.end());
    }
    argv.insert(argv.end(), {shared.binary(), "--socket", proxy->path()});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  // The last format each window got from `pid`.
  std::map<std::int64_t, std::string> lastFormats(pid_t pid) const {
    std::map<std::int64_t, std::string> last;
    for (const auto& command : titleCommandsFrom(proxy->messages(), pid)) last[command.id] = command.format;
    return last;
  }

  std::unique_ptr<ChildProcess> startDaemon(const std::vector<std::string>& arguments = {},
                                            const std::vector<std::string>& environment = {}) {
    return std::make_unique<ChildProcess>("/bin/bash", daemonArgv(arguments, environment),
                                          std::map<std::string, std::string>{}, true);
  }

  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  SharedDirectory shared;
  std::unique_ptr<SwayRig> rig;
  std::unique_ptr<RecordingProxy> proxy;
};

}  // namespace quorvex::testing
