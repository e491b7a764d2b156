// SPDX-License-Identifier: MIT
#include "support/ipc_traffic.hpp"

#include <map>
#include <regex>

#include "ipc/client.hpp"
#include "support/fake_sway.hpp"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;

// The daemon reads its clock around a round trip, the proxy when the bytes pass it: a repeat
// sent on time can look a scheduling hiccup early here.
constexpr auto kRepeatInterval = 2s - 20ms;

}  // namespace

std::vector<SentTitleCommand> titleCommandsFrom(const std::vector<ProxiedMessage>& messages, pid_t peer) {
  static const std::regex pattern(R"(^\[con_id=(\d+)\] title_format ([\s\S]*)$)");
  std::vector<SentTitleCommand> commands;
  for (const auto& message : messages) {
    if (!message.fromClient || message.peer != peer || message.type != message_type::runCommand) continue;
    for (const std::string& command : splitSwayCommands(message.payload)) {
      std::smatch match;
      if (std::regex_match(command, match, pattern)) commands.push_back({std::stoll(match[1]), match[2], message.at});
    }
  }
  return commands;
}

TrafficSummary summarizeTraffic(const std::vector<ProxiedMessage>& messages, pid_t peer,
                                std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  TrafficSummary summary;
  summary.seconds = std::chrono::duration<double>(to - from).count();
  auto inWindow = [&](const ProxiedMessage& message) { return message.at >= from && message.at < to; };
  for (const auto& message : messages) {
    if (message.peer != peer || !inWindow(message)) continue;
    if (!message.fromClient) {
      if (message.type == message_type::runCommand && !CheckRunCommandResponse(message.type, message.payload)) {
        ++summary.failedCommands;
      }
      continue;
    }
    if (message.type == message_type::runCommand) {
      summary.commands += splitSwayCommands(message.payload).size();
    } else if (message.type == message_type::getTree) {
      ++summary.treeRequests;
    } else {
      ++summary.otherRequests;
    }
  }
  std::map<std::int64_t, SentTitleCommand> last;
  for (auto& command : titleCommandsFrom(messages, peer)) {
    if (command.at >= to) break;
    auto previous = last.find(command.id);
    if (previous != last.end() && command.at >= from && previous->second.format == command.format &&
        command.at - previous->second.at < kRepeatInterval) {
      ++summary.unchangedRepeats;
    }
    last[command.id] = std::move(command);
  }
  return summary;
}

}  // namespace quorvex::testing
