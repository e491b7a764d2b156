// SPDX-License-Identifier: MIT
#include "ipc/responses.hpp"

#include <fmt/format.h>

#include "ipc/json_decode.hpp"

namespace quorvex {
namespace {

// Judges replies to commands and subscriptions, keeping apart a command that was refused and a
// reply that leaves its outcome unknown. runCommandResults does the shared work of checking the
// type, decoding the list and insisting on at least one entry; its failures pass through
// invalidCommandResponse, which gives them their own kind. The two run-command checks then differ
// only in reporting the first refusal or one status per command. A subscription reply is a single
// object and takes a separate, simpler path.
std::unexpected<Error> invalidCommandResponse(Error cause) {
  return std::unexpected(Error::wrap("invalid sway command response leaves outcome unknown", std::move(cause),
                                     ErrorKind::commandResponseInvalid));
}

// With `success` false by default, an entry that lacks the key, or is null altogether, counts as
// refused.
struct CommandResult {
  bool success = false;
  std::string error;
};

Status decodeCommandResults(std::string_view payload, std::vector<CommandResult>& results) {
  auto document = json::parseDocument(payload);
  if (!document) return std::unexpected(std::move(document).error());
  const json::Element root = document->root();
  // Null counts as an empty list, which runCommandResults then rejects for having no result.
  if (root.is_null()) return {};
  simdjson::dom::array list;
  if (root.get(list) != simdjson::SUCCESS) return std::unexpected(json::typeMismatch(root, "", "[]commandResult"));
  for (json::Element entry : list) {
    // The reference is good only within this turn of the loop, since the next emplace_back may
    // move the vector's elements.
    CommandResult& result = results.emplace_back();
    auto decoded = json::readObject(entry, "", "commandResult", [&result](std::string_view name, json::Element member) {
      if (name == "success") return json::read(member, name, result.success);
      if (name == "error") return json::read(member, name, result.error);
      return Status{};
    });
    if (!decoded) return decoded;
  }
  return {};
}

// The results of a RUN_COMMAND reply, at least one; an unexpected type or an unreadable reply
// leaves the outcome unknown.
Result<std::vector<CommandResult>> runCommandResults(MessageType type, std::string_view payload) {
  // The type is checked before the payload is looked at, so a reply to something else is never
  // read as command results.
  if (type != message_type::runCommand) {
    return invalidCommandResponse(Error(fmt::format("unexpected response type {}", type)));
  }
  std::vector<CommandResult> results;
  if (auto decoded = decodeCommandResults(payload, results); !decoded) {
    return invalidCommandResponse(Error::wrap("decode response", std::move(decoded).error()));
  }
  if (results.empty()) return invalidCommandResponse(Error("response contains no command result"));
  return results;
}

Status commandStatus(const CommandResult& result) {
  if (result.success) return {};
  return fail(result.error.empty() ? "unknown sway command error" : result.error);
}

}  // namespace

Status CheckRunCommandResponse(MessageType type, std::string_view payload) {
  auto results = runCommandResults(type, payload);
  if (!results) return std::unexpected(std::move(results).error());
  // Stops at the first refusal; later ones in the same reply are not reported.
  for (const CommandResult& result : *results) {
    if (Status status = commandStatus(result); !status) return status;
  }
  return {};
}

Result<std::vector<Status>> CheckRunCommandResponses(MessageType type, std::string_view payload, std::size_t count) {
  auto results = runCommandResults(type, payload);
  if (!results) return std::unexpected(std::move(results).error());
  // Surplus results cannot be matched to commands, so the whole reply fails. Too few are filled up
  // below: with count 3 and results success, failure, the third status is the "ran no command"
  // error.
  if (results->size() > count) return invalidCommandResponse(Error("response holds more results than commands"));
  std::vector<Status> statuses;
  statuses.reserve(count);
  for (const CommandResult& result : *results) statuses.push_back(commandStatus(result));
  while (statuses.size() < count) statuses.push_back(fail("sway ran no command after an invalid one"));
  return statuses;
}

bool commandMatchedNoNode(const Error& error) noexcept {
  // A refusal is a plain error holding Sway's own text; a connection failure or an unreadable
  // reply that happens to quote it wraps a cause and does not count.
  return error.kind() == ErrorKind::generic && error.cause() == nullptr && error.message() == "No matching node.";
}

Status CheckSubscribeResponse(MessageType type, std::string_view payload) {
  if (type != message_type::subscribe) return fail(fmt::format("unexpected sway subscribe response type {}", type));
  // An absent or null "success" leaves this false and so reads as a rejection.
  bool success = false;
  if (auto decoded = json::readDocumentKey(payload, "success", success); !decoded) {
    return std::unexpected(Error::wrap("decode sway subscribe response", std::move(decoded).error()));
  }
  if (!success) return fail("sway rejected event subscription");
  return {};
}

}  // namespace quorvex
