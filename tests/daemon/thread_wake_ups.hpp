// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace quorvex::testing {

// How often a thread of this process has gone to sleep (its voluntary context switches): the
// wake-ups it has cost; -1 when its status cannot be read.
inline std::int64_t threadWakeUps(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stoll(line.substr(line.find(':') + 1));
  }
  return -1;
}

}  // namespace quorvex::testing
