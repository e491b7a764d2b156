// SPDX-License-Identifier: MIT
// quorvex_ipc_recorder LISTEN_SOCKET SWAY_SOCKET
//
// Forwards every connection on LISTEN_SOCKET to Sway and records the traffic, for
// bench/daemon-cpu.sh and bench/many-windows.sh. SIGUSR1 opens the measurement window; SIGUSR2
// closes it and prints, per client process, one line of KEY=VALUE pairs: requests per second by
// kind, the bytes of tree replies, title commands that repeat an unchanged text within 2 s,
// failed commands, and the windows titled so far and how many of them were last reset to
// Sway's plain %title. The text of tree replies is not kept, only their size. SIGTERM or SIGINT
// ends the recorder.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <set>

#include "support/ipc_traffic.hpp"
#include "support/recording_proxy.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void printSummaries(const quorvex::testing::RecordingProxy& proxy, Clock::time_point from, Clock::time_point to) {
  const auto messages = proxy.messages();
  std::set<pid_t> peers;
  for (const auto& message : messages) peers.insert(message.peer);
  for (const pid_t peer : peers) {
    const auto summary = quorvex::testing::summarizeTraffic(messages, peer, from, to);
    std::printf(
        "peer=%d seconds=%.1f commands_per_second=%.2f run_requests_per_second=%.2f get_tree_per_second=%.3f "
        "tree_kib_per_second=%.1f events_per_second=%.2f other_requests=%zu unchanged_repeats=%zu failed_commands=%zu "
        "titled_windows=%zu reset_windows=%zu commands=%zu run_requests=%zu\n",
        static_cast<int>(peer), summary.seconds, static_cast<double>(summary.commands) / summary.seconds,
        static_cast<double>(summary.runRequests) / summary.seconds,
        static_cast<double>(summary.treeRequests) / summary.seconds,
        static_cast<double>(summary.treeBytes) / 1024 / summary.seconds,
        static_cast<double>(summary.events) / summary.seconds, summary.otherRequests, summary.unchangedRepeats,
        summary.failedCommands, summary.titledWindows, summary.resetWindows, summary.commands, summary.runRequests);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LISTEN_SOCKET SWAY_SOCKET\n", argv[0]);
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) sigaddset(&signals, signal);
  // Blocked before the proxy starts its threads, so they inherit the mask and sigwait sees all.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    quorvex::testing::RecordingProxy proxy(argv[1], argv[2], /*keepTreeReplies=*/false);
    std::printf("ready\n");
    std::fflush(stdout);
    Clock::time_point from = Clock::now();
    for (;;) {
      int signal = 0;
      sigwait(&signals, &signal);
      if (signal == SIGUSR1) {
        from = Clock::now();
      } else if (signal == SIGUSR2) {
        printSummaries(proxy, from, Clock::now());
      } else {
        return 0;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvex_ipc_recorder: %s\n", error.what());
    return 1;
  }
}
