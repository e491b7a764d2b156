// SPDX-License-Identifier: MIT
#pragma once

// What one client sent to Sway through a recording proxy, read back as title commands and
// request counts. The real-Sway rig test and the daemon benchmark judge the daemon by these.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/recording_proxy.hpp"

namespace quorvex::testing {

struct SentTitleCommand {
  std::int64_t id = 0;
  std::string format;  // the quoted argument as sent
  std::chrono::steady_clock::time_point at;
};

// The "[con_id=N] title_format …" commands `peer` sent, in order.
std::vector<SentTitleCommand> titleCommandsFrom(const std::vector<ProxiedMessage>& messages, pid_t peer);

struct TrafficSummary {
  double seconds = 0;
  std::size_t commands = 0;      // commands in RUN_COMMAND requests (several may share one)
  std::size_t runRequests = 0;   // RUN_COMMAND requests
  std::size_t treeRequests = 0;  // GET_TREE requests
  std::size_t treeBytes = 0;     // bytes of the GET_TREE replies
  std::size_t otherRequests = 0;
  std::size_t events = 0;  // events Sway sent to the client
  // Title commands that repeat the text last sent to the same window less than 2 s before: work
  // that changes nothing on screen.
  std::size_t unchangedRepeats = 0;
  std::size_t failedCommands = 0;  // commands whose result does not report success
  // Windows that got a title command up to the end of the span, and those of them whose last one
  // is the reset to Sway's plain "%title".
  std::size_t titledWindows = 0;
  std::size_t resetWindows = 0;
};

// Requests `peer` sent in [from, to). Earlier messages still count as history, so a repeat just
// inside the window of a command just before it is seen.
TrafficSummary summarizeTraffic(const std::vector<ProxiedMessage>& messages, pid_t peer,
                                std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);

}  // namespace quorvex::testing
