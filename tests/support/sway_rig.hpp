// SPDX-License-Identifier: MIT
#pragma once

// Real headless Sway for tests, through scripts/sway-rig.sh: Sway and foot windows run as an
// unprivileged user with a private runtime directory, and are stopped by pid when the rig object
// goes away. Needs QUORVEX_SOURCE_DIR (set by CTest) to find the script.

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvex {

struct SwayRigOptions {
  int idleWindows = 1;                      // foot windows that sit idle
  std::vector<std::string> windowCommands;  // one more foot window per command (run by sh -c)
  std::string layout = "tabbed";            // tabbed, stacking or default
  std::string font;                         // a Sway `font` value; empty: none
  bool debugLog = false;                    // Sway's -d
  std::vector<std::string> configLines;     // extra Sway configuration lines
  std::string socket;                       // the IPC socket path (SWAYSOCK); empty: Sway's choice
};

struct ProcessOutput {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

// Runs argv (found through PATH) with stdin on /dev/null, returning its standard output; standard
// error passes through to ours.
Result<ProcessOutput> runProcess(const std::vector<std::string>& argv);

class SwayRig {
 public:
  static Result<std::unique_ptr<SwayRig>> start(const SwayRigOptions& options = {});
  ~SwayRig();
  SwayRig(const SwayRig&) = delete;
  SwayRig& operator=(const SwayRig&) = delete;

  const std::string& socket() const { return values_.at("SWAYSOCK"); }
  const std::string& directory() const { return values_.at("RIG_DIR"); }
  const std::string& user() const { return values_.at("RIG_USER"); }
  const std::string& runtimeDir() const { return values_.at("XDG_RUNTIME_DIR"); }
  const std::string& waylandDisplay() const { return values_.at("WAYLAND_DISPLAY"); }
  const std::string& logPath() const { return values_.at("SWAY_LOG"); }
  pid_t swayPid() const;

  // Starts a new Sway (with its windows) in the same rig after the previous one died: the same
  // user, runtime directory and lock files, as when a user logs in again after a crash.
  Status restart(const SwayRigOptions& options);

  // Runs a command as the rig user with the rig's environment.
  Result<ProcessOutput> run(const std::vector<std::string>& argv) const;
  // Stops everything the rig started; also done by the destructor.
  void stop();

  static std::string scriptPath();

 private:
  explicit SwayRig(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::map<std::string, std::string> values_;
  bool stopped_ = false;
};

}  // namespace quorvex
