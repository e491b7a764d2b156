// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/protocol.hpp"

namespace quorvex::testing {

// One framed message that passed the proxy.
struct ProxiedMessage {
  std::uint64_t connection = 0;  // 1 for the first accepted connection, ...
  pid_t peer = 0;                // the client process of that connection
  bool fromClient = false;       // a request (true) or a reply / event from Sway (false)
  MessageType type = 0;
  std::string payload;  // empty for a tree reply the proxy was told not to keep
  std::chrono::steady_clock::time_point at;
  std::size_t bytes = 0;  // the payload's size as it passed
};

// A UNIX socket that forwards every connection to Sway's socket unchanged and records each
// framed message in both directions, so a test sees exactly what the daemon sent and what Sway
// answered. Anyone may connect (the daemon runs as another user than the test). When Sway dies
// (its socket refuses), the proxy stops listening but keeps its socket file, as a killed Sway
// does, so a client sees a crash through it as it would directly.
class RecordingProxy {
 public:
  // A benchmark that runs for minutes against a large tree keeps only the size of each GET_TREE
  // reply (`keepTreeReplies` false), not its text.
  RecordingProxy(std::string listenPath, std::string upstreamPath, bool keepTreeReplies = true);
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  const std::string& path() const noexcept { return listenPath_; }
  std::vector<ProxiedMessage> messages() const;

 private:
  void acceptLoop(std::stop_token stop);
  void pump(std::stop_token stop, int client, int upstream, std::uint64_t connection, pid_t peer);
  void record(ProxiedMessage message);
  bool upstreamRefuses() const;
  void followUpstreamDeath();

  std::string listenPath_;
  std::string upstreamPath_;
  bool keepTreeReplies_ = true;
  int listener_ = -1;
  std::atomic<bool> upstreamGone_ = false;
  mutable std::mutex mu_;
  std::vector<ProxiedMessage> messages_;
  std::vector<std::jthread> pumps_;
  std::jthread acceptor_;
};

}  // namespace quorvex::testing
