// SPDX-License-Identifier: MIT
#pragma once

// One PulseAudio server with a null sink as its default (and only) sink, so that what a player
// plays comes back through the sink's monitor, which parec records. Killed and reaped with the
// object. `launcher` runs a program as whoever must own the server (the Sway rig's user, through
// scripts/sway-rig.sh run); empty, the server runs as this process with its environment.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/rig_process.hpp"

namespace quorvex::testing {

class PulseServer {
 public:
  PulseServer(std::vector<std::string> launcher, std::string log)
      : launcher_(std::move(launcher)),
        log_(std::move(log)),
        process_(command({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                          "--realtime=no", "--high-priority=no", "--log-target=stderr", "--log-level=error",
                          "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=quorvex_null"}),
                 log_) {}

  // `argv` run the way the server runs: a client (pactl, paplay) finds the server this way.
  std::vector<std::string> command(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = launcher_;
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
  }

  // True once `pactl info` reaches the server (at most 15 s).
  bool waitReady() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      RigProcess probe(command({"pactl", "info"}), log_ + ".pactl");
      if (probe.waitExit(std::chrono::seconds(10)) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void kill() { process_.kill(SIGKILL); }
  const std::string& log() const { return log_; }

 private:
  std::vector<std::string> launcher_;
  std::string log_;
  RigProcess process_;
};

}  // namespace quorvex::testing
