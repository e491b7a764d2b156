// SPDX-License-Identifier: MIT
#include "support/ipc_traffic.hpp"

#include <deque>
#include <map>
#include <regex>

#include "ipc/client.hpp"
#include "ipc/responses.hpp"
#include "support/fake_sway.hpp"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;

// Repeats closer than this count as waste. The daemon once re-sent every format every 2 s and
// the proxy sees a command a scheduling hiccup early, hence the margin.
constexpr auto kRepeatInterval = 2s - 20ms;

}  // namespace

// A payload can hold several commands, so each one is matched on its own, and those from one
// request share that request's time. The pattern must cover the whole command, and [\s\S]* also
// takes line breaks, which a plain dot would reject. For [con_id=7] title_format "a" the entry has
// id 7 and the format "a" with its quotes, the form the reset test in summarizeTraffic compares
// with.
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
  // Sway answers the requests of one connection in order: each RUN_COMMAND reply belongs to the
  // oldest request still waiting, and holds one result per command of it.
  std::map<std::uint64_t, std::deque<std::size_t>> waitingCommands;
  for (const auto& message : messages) {
    // Requests from before the window are queued too, because their replies may arrive inside it.
    if (message.peer != peer || message.at >= to || message.type != message_type::runCommand) continue;
    if (message.fromClient) {
      waitingCommands[message.connection].push_back(splitSwayCommands(message.payload).size());
      continue;
    }
    auto& waiting = waitingCommands[message.connection];
    // A reply with no request waiting counts as one command.
    const std::size_t count = waiting.empty() ? 1 : waiting.front();
    if (!waiting.empty()) waiting.pop_front();
    // This check comes after the pop, so a reply from before the window still uses up its request
    // and later replies stay paired with their own.
    if (!inWindow(message)) continue;
    const auto results = CheckRunCommandResponses(message.type, message.payload, count);
    if (!results) {
      // Without usable results the whole request counts as failed, so a request of three commands
      // adds 3.
      summary.failedCommands += count;
      continue;
    }
    for (const auto& result : *results) summary.failedCommands += result ? 0 : 1;
  }
  for (const auto& message : messages) {
    if (message.peer != peer || !inWindow(message)) continue;
    if (!message.fromClient) {
      // The recorded size is used because the proxy may have dropped the text of the reply.
      if (message.type == message_type::getTree) summary.treeBytes += message.bytes;
      if ((message.type & message_type::workspaceEvent) != 0) ++summary.events;  // the event bit
      continue;
    }
    if (message.type == message_type::runCommand) {
      summary.commands += splitSwayCommands(message.payload).size();
      ++summary.runRequests;
    } else if (message.type == message_type::getTree) {
      ++summary.treeRequests;
    } else {
      ++summary.otherRequests;
    }
  }
  std::map<std::int64_t, SentTitleCommand> last;
  for (auto& command : titleCommandsFrom(messages, peer)) {
    // Stopping here relies on the messages being in time order.
    if (command.at >= to) break;
    auto previous = last.find(command.id);
    // The limit is 1.98 s and exclusive: the same text at 0 s and 1.5 s is a repeat, at 0 s and
    // 1.98 s it is not.
    if (previous != last.end() && command.at >= from && previous->second.format == command.format &&
        command.at - previous->second.at < kRepeatInterval) {
      ++summary.unchangedRepeats;
    }
    // Stored even for commands before the window, which gives the first ones inside it something
    // to be compared with.
    last[command.id] = std::move(command);
  }
  summary.titledWindows = last.size();
  for (const auto& [id, command] : last) summary.resetWindows += command.format == "\"%title\"" ? 1 : 0;
  return summary;
}

}  // namespace quorvex::testing
