#include "ipc/client.hpp"
#include "ipc/json_decode.hpp"

#include <fmt/format.h>

namespace quorvex {
namespace {

std::unexpected<Error> invalidCommandResponse(Error cause) {
  return std::unexpected(Error::wrap("invalid sway command response leaves outcome unknown", std::move(cause),
                                     ErrorKind::commandResponseInvalid));
}

struct CommandResult {
  bool success = false;
  std::string error;
};

Status decodeCommandResults(json::Element root, std::vector<CommandResult>& results) {
  if (root.is_null()) return {};
  simdjson::dom::array list;
  if (root.get(list) != simdjson::SUCCESS) return std::unexpected(json::typeMismatch(root, "", "[]commandResult"));
  for (json::Element entry : list) {
    CommandResult result;
    if (!entry.is_null()) {
      simdjson::dom::object object;
      if (entry.get(object) != simdjson::SUCCESS) {
        return std::unexpected(json::typeMismatch(entry, "", "commandResult"));
      }
      for (auto [name, member] : object) {
        Status status = name == "success" ? json::read(member, name, result.success)
                        : name == "error" ? json::read(member, name, result.error)
                                          : Status{};
        if (!status) return status;
      }
    }
    results.push_back(std::move(result));
  }
  return {};
}

// The one boolean key of a reply object, as in {"success": true}.
Status decodeSuccess(json::Element root, bool& success) {
  if (root.is_null()) return {};
  simdjson::dom::object object;
  if (root.get(object) != simdjson::SUCCESS) return std::unexpected(json::typeMismatch(root, "", "object"));
  for (auto [name, member] : object) {
    if (name != "success") continue;
    if (auto status = json::read(member, name, success); !status) return status;
  }
  return {};
}

}  // namespace

Status CheckRunCommandResponse(MessageType type, std::string_view payload) {
  if (type != message_type::runCommand) {
    return invalidCommandResponse(Error(fmt::format("unexpected response type {}", type)));
  }
  std::vector<CommandResult> results;
  auto root = json::parseDocument(payload);
  Status decoded = root ? decodeCommandResults(*root, results) : Status(std::unexpected(std::move(root).error()));
  if (!decoded) return invalidCommandResponse(Error::wrap("decode response", std::move(decoded).error()));
  if (results.empty()) return invalidCommandResponse(Error("response contains no command result"));
  for (const CommandResult& result : results) {
    if (!result.success) return fail(result.error.empty() ? "unknown sway command error" : result.error);
  }
  return {};
}

Status CheckSubscribeResponse(MessageType type, std::string_view payload) {
  if (type != message_type::subscribe) return fail(fmt::format("unexpected sway subscribe response type {}", type));
  bool success = false;
  auto root = json::parseDocument(payload);
  Status decoded = root ? decodeSuccess(*root, success) : Status(std::unexpected(std::move(root).error()));
  if (!decoded) return std::unexpected(Error::wrap("decode sway subscribe response", std::move(decoded).error()));
  if (!success) return fail("sway rejected event subscription");
  return {};
}

Result<std::string> Client::GetConfig(const Context& ctx) {
  auto reply = RequestContext(ctx, message_type::getConfig, {});
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->type != message_type::getConfig) {
    return fail(fmt::format("unexpected Sway config response type {}", reply->type));
  }
  std::string config;
  auto root = json::parseDocument(reply->payload);
  Status decoded = Status{};
  if (!root) {
    decoded = std::unexpected(std::move(root).error());
  } else if (!root->is_null()) {
    simdjson::dom::object object;
    if (root->get(object) != simdjson::SUCCESS) {
      decoded = std::unexpected(json::typeMismatch(*root, "", "object"));
    } else {
      for (auto [name, member] : object) {
        if (name != "config") continue;
        if (decoded = json::read(member, name, config); !decoded) break;
      }
    }
  }
  if (!decoded) return std::unexpected(Error::wrap("decode Sway config", std::move(decoded).error()));
  return config;
}

}  // namespace quorvex
