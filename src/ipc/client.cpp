// SPDX-License-Identifier: MIT
#include "ipc/client.hpp"

#include <optional>

#include <fmt/format.h>

#include "ipc/json_decode.hpp"

namespace quorvex {

// Sends Sway IPC requests over one connection that is kept between calls, and decodes the replies.
// The public calls go through Request, which sets the time limit, and then request, which dials if
// needed, exchanges one message and sorts failures into errors. A failed exchange drops the
// connection, so the next request dials afresh. The typed getters check the reply type before
// decoding, because Request passes it on unchecked. Nothing here locks the shared connection.
Client::Client(std::string socket, std::chrono::nanoseconds requestTimeout)
    : socket_(std::move(socket)),
      requestTimeout_(requestTimeout > std::chrono::nanoseconds::zero() ? requestTimeout : kDefaultRequestTimeout) {}

Client::~Client() { Close(); }

std::unique_ptr<Client> makeClient(std::string socket) { return std::make_unique<Client>(std::move(socket)); }

bool retryableReadOnlyRequest(MessageType type) noexcept { return type == message_type::getTree; }

// The close result is ignored, since the connection is forgotten either way. A second call finds
// null and does nothing, so the destructor can follow a failed request.
void Client::Close() {
  if (conn_) (void)conn_->Close();
  conn_.reset();
}

Result<Message> Client::Request(const Context& ctx, MessageType type, std::string_view payload) {
  // One time limit covers dialling and both tries: with the default 5 seconds, a tree request that
  // fails after 4 leaves about 1 for the repeat.
  return request(ctx.withTimeout(requestTimeout_), type, payload);
}

Result<Message> Client::request(const Context& ctx, MessageType type, std::string_view payload) {
  // Checked before the connection is touched, so an oversized payload does not cost a working
  // connection.
  if (auto valid = validatePayloadSize(payload.size()); !valid) return std::unexpected(std::move(valid).error());
  if (ctx.ended()) return std::unexpected(Error::wrap("sway ipc request canceled", ctx.err()));

  const int attempts = retryableReadOnlyRequest(type) ? 2 : 1;
  Error last;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (!conn_) {
      // Nothing has been sent yet, so even a command's outcome is known: pass the error as is.
      auto dialed = Conn::Dial(ctx, socket_);
      // conn_ is still null here, so the next request dials again. This return also ends a
      // repeated tree request whose redial fails.
      if (!dialed) return std::unexpected(std::move(dialed).error());
      conn_ = std::move(*dialed);
      ++connectionsMade_;
    }
    auto reply = conn_->Request(ctx, type, payload);
    // The connection stays open for the next request.
    if (reply) return reply;
    last = std::move(reply).error();
    // After a failed exchange the stream may hold part of a message or a late reply, which the
    // next request could take for its own.
    Close();
    // A repeat under an ended context would have no time left to succeed.
    if (ctx.ended()) break;
  }

  // Sway may have run the command before the connection broke, so callers must not treat this
  // error as proof that nothing happened.
  if (type == message_type::runCommand) {
    return std::unexpected(Error::wrap("sway command outcome is unknown after connection failure", std::move(last),
                                       ErrorKind::commandOutcomeUnknown));
  }
  if (attempts == 2) return std::unexpected(Error::wrap("sway ipc request failed after reconnect", std::move(last)));
  return std::unexpected(Error::wrap("sway ipc request failed", std::move(last)));
}

Status Client::RunCommand(const Context& ctx, std::string_view command) {
  auto reply = Request(ctx, message_type::runCommand, command);
  if (!reply) return std::unexpected(std::move(reply).error());
  return CheckRunCommandResponse(reply->type, reply->payload);
}

Result<std::vector<Status>> Client::RunCommands(const Context& ctx, std::span<const std::string> commands) {
  std::string joined;
  for (const std::string& command : commands) {
    if (!joined.empty()) joined += ';';
    // Two commands "a" and "b" are sent as "a;b", and the count 2 goes to the response check so
    // that statuses can be matched to commands.
    joined += command;
  }
  auto reply = Request(ctx, message_type::runCommand, joined);
  if (!reply) return std::unexpected(std::move(reply).error());
  return CheckRunCommandResponses(reply->type, reply->payload, commands.size());
}

Result<TreeNodeRef> Client::GetTree(const Context& ctx) {
  auto reply = Request(ctx, message_type::getTree, {});
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->type != message_type::getTree)
    return fail(fmt::format("unexpected Sway tree response type {}", reply->type));
  // Must run before DecodeTree: it works on the very payload that is decoded next.
  json::clampLongStrings(reply->payload, kMaximumStringBytesAsSent);
  auto tree = DecodeTree(reply->payload);
  if (!tree) return std::unexpected(Error::wrap("decode Sway tree", std::move(tree).error()));
  return tree;
}

Result<SwayVersion> Client::GetVersion(const Context& ctx) {
  auto reply = Request(ctx, message_type::getVersion, {});
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->type != message_type::getVersion) {
    return fail(fmt::format("unexpected Sway version response type {}", reply->type));
  }
  auto version = DecodeSwayVersion(reply->payload);
  if (!version) return std::unexpected(Error::wrap("decode Sway version", std::move(version).error()));
  return version;
}

Result<std::vector<OutputPower>> Client::GetOutputs(const Context& ctx) {
  auto reply = Request(ctx, message_type::getOutputs, {});
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->type != message_type::getOutputs) {
    return fail(fmt::format("unexpected Sway outputs response type {}", reply->type));
  }
  auto outputs = DecodeOutputs(reply->payload);
  if (!outputs) return std::unexpected(Error::wrap("decode Sway outputs", std::move(outputs).error()));
  return outputs;
}

Result<std::string> Client::GetConfig(const Context& ctx) {
  auto reply = Request(ctx, message_type::getConfig, {});
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->type != message_type::getConfig) {
    return fail(fmt::format("unexpected Sway config response type {}", reply->type));
  }
  std::string config;
  // Only the "config" key is wanted from the reply, so its text is read straight into the string
  // without building a tree.
  if (auto decoded = json::readDocumentKey(reply->payload, "config", config); !decoded) {
    return std::unexpected(Error::wrap("decode Sway config", std::move(decoded).error()));
  }
  return config;
}

}  // namespace quorvex
