// SPDX-License-Identifier: MIT
#pragma once

// A stand-in for Sway's IPC socket in tests: a UNIX-socket server on a thread of its own that
// speaks the i3-ipc framing, answers GET_TREE, GET_CONFIG, RUN_COMMAND and SUBSCRIBE with
// configurable replies, records every request, pushes events to subscribed connections, and
// misbehaves on demand (stall, close mid-header or mid-payload, bad magic, oversized length,
// refuse connections, vanish).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ipc/protocol.hpp"

namespace quorvex {

struct RecordedRequest {
  std::uint64_t connection = 0;  // 1 for the first accepted connection, 2 for the next, ...
  MessageType type = 0;
  std::string payload;
};

// What the fake does instead of answering a request normally.
enum class FakeFault {
  none,
  stall,             // read the request and never answer
  closeBeforeReply,  // close the connection as soon as the request is read
  closeMidHeader,    // send 7 of the 14 header bytes, then close
  closeMidPayload,   // send the header and half of the payload, then close
  badMagic,          // answer with a header that starts "i3-ipX"
  oversizedLength,   // answer with a header announcing 67108865 bytes, and nothing more
};

// A custom answer: return a message to send it, nothing to fall back to the configured reply.
using FakeReplyHandler = std::function<std::optional<Message>(const RecordedRequest&)>;

class FakeSway {
 public:
  // Serves a socket in a fresh private directory, removed again by the destructor.
  FakeSway();
  ~FakeSway();
  FakeSway(const FakeSway&) = delete;
  FakeSway& operator=(const FakeSway&) = delete;

  const std::string& socketPath() const noexcept { return socketPath_; }
  // The private directory holding the socket; tests may create other paths there.
  const std::string& directory() const noexcept { return directory_; }

  // Replies. Defaults: GET_TREE a root with one focused window, RUN_COMMAND [{"success":true}],
  // SUBSCRIBE {"success":true}, GET_CONFIG {"config":""}; any other type [].
  void setTree(std::string json);
  void setConfigText(const std::string& configText);
  void setReply(MessageType requestType, std::string payload);
  // Reply with a different message type than the request's (to test type checks).
  void setReplyType(MessageType requestType, MessageType replyType);
  void setReplyHandler(FakeReplyHandler handler);
  // Misbehave on the next `times` requests of this type (a negative count: on every one).
  void setFault(MessageType requestType, FakeFault fault, int times = -1);
  // Send nothing but accept connections and read requests (every type stalls).
  void stallEverything(bool stall);

  // Events go to every connection that has subscribed; returns how many got it.
  std::size_t pushEvent(MessageType type, std::string payload);
  // Raw bytes to every subscribed connection (garbage, partial frames).
  std::size_t pushRaw(std::string bytes);

  // Recording is on by default; benchmarks that send millions of requests turn it off.
  void setRecording(bool record);
  std::vector<RecordedRequest> requests() const;
  // The requests from the `first`th on, and how many there are: cheap to ask often.
  std::vector<RecordedRequest> requestsFrom(std::size_t first) const;
  std::size_t requestCount() const;
  std::vector<std::string> commands() const;  // RUN_COMMAND commands in order, payloads split at ";" as Sway does
  std::size_t acceptedConnections() const;
  std::size_t openConnections() const;
  std::size_t subscribedConnections() const;
  // Wait (at most `timeout`) until the condition over the fake holds; false on time-out.
  bool waitUntil(const std::function<bool(const FakeSway&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool waitForSubscribers(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Close every open connection (the listener stays).
  void dropConnections();
  // Stop listening but leave the socket file: connecting is refused.
  void refuseConnections();
  // Listen again on the same path (a compositor restart).
  void listenAgain();
  // Sway exiting and taking its socket file along: connections dropped, listener closed, socket
  // file removed.
  void vanish();
  // Sway killed (SIGKILL, SIGSEGV): connections dropped and listener closed, but the socket file
  // stays behind, so connecting is refused.
  void crash();
  // Remove the socket file only.
  void removeSocket();

 private:
  struct State;
  std::string directory_;
  std::string socketPath_;
  std::unique_ptr<State> state_;
};

// A root -> output -> workspace -> tabbed container tree with the given windows, in the shape Sway
// sends (every key of a real node present). Handy for tests that need a plausible tree.
struct FakeWindow {
  std::int64_t id = 0;
  std::string name;
  std::string appId;  // empty: an X11-style window with window_properties instead
  std::int64_t pid = 0;
  bool focused = false;
  std::int64_t width = 800;
  std::vector<std::string> marks;
  std::int64_t fullscreenMode = 0;
};
std::string fakeTreeJson(const std::vector<FakeWindow>& windows, const std::string& layout = "tabbed");
// One window as that tree holds it, and as Sway describes it in a window event's "container".
std::string fakeWindowJson(const FakeWindow& window);

// The commands of a RUN_COMMAND payload, split at ";" as Sway splits them (testing::modelSplitCommands).
std::vector<std::string> splitSwayCommands(const std::string& payload);

// A JSON string literal (with quotes) for `text`.
std::string jsonQuote(std::string_view text);

}  // namespace quorvex
