// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "ipc/conn.hpp"
#include "ipc/context.hpp"
#include "ipc/protocol.hpp"
#include "ipc/outputs.hpp"
#include "ipc/responses.hpp"
#include "ipc/sway_version.hpp"
#include "ipc/tree.hpp"

namespace quorvex {

// The request client of a run: one long-lived connection, dialled on first use and dropped after
// any failed exchange; every request bounded by a time-out; a failed GET_TREE repeated once over
// a fresh connection; a command never repeated. Belongs to one thread.
class Client {
 public:
  static constexpr std::chrono::nanoseconds kDefaultRequestTimeout = std::chrono::seconds(5);

  // A timeout of zero or less means the default.
  explicit Client(std::string socket, std::chrono::nanoseconds requestTimeout = kDefaultRequestTimeout);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // One request and its reply, whose type is returned as received. Errors:
  // - payload above 64 MiB: the size error, before any connection is made;
  // - the context already ended: "sway ipc request canceled: {}";
  // - dialling failed: the platform's connect error, unchanged;
  // - RUN_COMMAND exchange failed: kind commandOutcomeUnknown,
  //   "sway command outcome is unknown after connection failure: <cause>";
  // - GET_TREE failed twice (or once and the context ended):
  //   "sway ipc request failed after reconnect: {}";
  // - any other type: "sway ipc request failed: {}".
  // A time-out or stop is visible in the cause chain as kind deadlineExceeded / canceled.
  Result<Message> Request(const Context& ctx, MessageType type, std::string_view payload);

  // RUN_COMMAND judged with CheckRunCommandResponse.
  Status RunCommand(const Context& ctx, std::string_view command);
  // Several commands, each with its own criteria, in one RUN_COMMAND: one status per command
  // (CheckRunCommandResponses). A failed request or an unreadable reply fails them all.
  Result<std::vector<Status>> RunCommands(const Context& ctx, std::span<const std::string> commands);
  // GET_TREE decoded: "unexpected Sway tree response type {}", "decode Sway tree: {}".
  Result<TreeNodeRef> GetTree(const Context& ctx);
  // GET_VERSION: Sway's version, which is also the proof that the socket is Sway's.
  // "unexpected Sway version response type {}", "decode Sway version: {}" (a reply without an
  // integer "major" is not Sway's).
  Result<SwayVersion> GetVersion(const Context& ctx);
  // GET_OUTPUTS, reduced to which outputs are switched on.
  // "unexpected Sway outputs response type {}", "decode Sway outputs: {}".
  Result<std::vector<OutputPower>> GetOutputs(const Context& ctx);
  // GET_CONFIG: the text of Sway's loaded configuration file.
  // "unexpected Sway config response type {}", "decode Sway config: {}".
  Result<std::string> GetConfig(const Context& ctx);

  // Closes and forgets the connection, if any.
  void Close();

  const std::string& socket() const noexcept { return socket_; }
  std::chrono::nanoseconds requestTimeout() const noexcept { return requestTimeout_; }
  bool connected() const noexcept { return conn_ != nullptr; }
  // How many connections were dialled so far: a rise means Sway may have been restarted.
  std::uint64_t connectionsMade() const noexcept { return connectionsMade_; }

 private:
  Result<Message> request(const Context& ctx, MessageType type, std::string_view payload);

  std::string socket_;
  std::chrono::nanoseconds requestTimeout_;
  std::unique_ptr<Conn> conn_;
  std::uint64_t connectionsMade_ = 0;
};

std::unique_ptr<Client> makeClient(std::string socket);

// True only for GET_TREE: reading the tree twice does no harm, a command might run twice.
bool retryableReadOnlyRequest(MessageType type) noexcept;

}  // namespace quorvex
