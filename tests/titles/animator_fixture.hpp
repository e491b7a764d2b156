// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/registry.hpp"
#include "ipc/client.hpp"
#include "settings/settings.hpp"
#include "support/engine_state.hpp"
#include "support/fake_sway.hpp"
#include "support/sway_command_model.hpp"
#include "titles/fake_proc.hpp"
#include "titles/title_animator.hpp"
#include "titles/title_format_command.hpp"

namespace quorvex {

struct TestWindow {
  std::int64_t id = 0;
  std::string name;
  std::string appId;
  bool focused = false;
  std::int64_t pid = 0;
  std::vector<std::string> marks;
  std::int64_t fullscreenMode = 0;
  std::string border = "normal";
};

// A minimal tree: root > workspace > one container holding the windows. Keys left out decode to
// their zero values, as they would from Sway.
inline std::string treeJson(std::int64_t containerWidth, const std::string& layout,
                            const std::vector<TestWindow>& windows) {
  std::string nodes;
  for (const auto& w : windows) {
    if (!nodes.empty()) nodes += ",";
    std::string marks;
    for (const auto& mark : w.marks) {
      if (!marks.empty()) marks += ',';
      marks += jsonQuote(mark);
    }
    nodes += "{\"id\":" + std::to_string(w.id) + ",\"type\":\"con\",\"name\":" + jsonQuote(w.name) +
             ",\"app_id\":" + jsonQuote(w.appId) + ",\"pid\":" + std::to_string(w.pid) +
             ",\"focused\":" + (w.focused ? "true" : "false") + ",\"marks\":[" + marks +
             "],\"fullscreen_mode\":" + std::to_string(w.fullscreenMode) + ",\"border\":" + jsonQuote(w.border) +
             ",\"rect\":{\"x\":0,\"y\":0,\"width\":" + std::to_string(containerWidth) + ",\"height\":700}}";
  }
  return "{\"id\":1,\"type\":\"root\",\"name\":\"root\",\"nodes\":[{\"id\":2,\"type\":\"workspace\",\"name\":\"1\","
         "\"nodes\":[{\"id\":3,\"type\":\"con\",\"layout\":\"" +
         layout + "\",\"rect\":{\"width\":" + std::to_string(containerWidth) + "},\"nodes\":[" + nodes + "]}]}]}";
}

// An animator against a fake Sway, with a hand-driven clock, an empty fake /proc, recorded
// errors and a predictable preset: the letter of the phase repeated over the width.
class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() : client(sway.socketPath()), animator(Context::background(), &client) {
    animator.setClock([this] { return now; });
    animator.setProcFilesystem(proc.filesystem());
    animator.setOnSetError([this](const Error& error) { printed.push_back(error.message()); });
    presetRegistry["test_letters"] = [this](std::int64_t width, std::int64_t phase) {
      ++renders;
      return std::string(static_cast<std::size_t>(width), static_cast<char>('a' + phase % 26));
    };
    selectedPreset = "test_letters";
    settings.motion = 1.0;
  }
  ~AnimatorTest() override {
    presetRegistry.erase("test_letters");
    selectedPreset = savedPreset;
  }

  void serve(std::int64_t width, const std::string& layout, const std::vector<TestWindow>& windows) {
    sway.setTree(treeJson(width, layout, windows));
  }
  // Commands recorded since the last call.
  std::vector<std::string> newCommands() {
    auto all = sway.commands();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seenCommands), all.end());
    seenCommands = all.size();
    return fresh;
  }
  std::size_t treeRequests() const {
    std::size_t count = 0;
    for (const auto& request : sway.requests()) count += request.type == 4 ? 1 : 0;
    return count;
  }
  // Sway answers every command of a RUN_COMMAND with a result of its own: `refusal` gives the
  // error text for one command, or "" where it succeeds.
  void answerEachCommand(std::function<std::string(const std::string& command)> refusal) {
    sway.setReplyHandler([refusal = std::move(refusal)](const RecordedRequest& request) -> std::optional<Message> {
      if (request.type != message_type::runCommand) return std::nullopt;
      std::string results;
      for (const auto& command : splitSwayCommands(request.payload)) {
        const std::string error = refusal(command);
        results += results.empty() ? "[" : ",";
        results += error.empty() ? R"({"success":true})" : R"({"success":false,"error":)" + jsonQuote(error) + "}";
      }
      return Message{message_type::runCommand, results + "]"};
    });
  }
  // The command that hands Sway `argument` as the title format, quoted as the animator quotes it.
  static std::string command(std::int64_t id, const std::string& argument) {
    return rawCommand(id, argument == "%title" ? "\"%title\"" : quoteSwayString(argument));
  }
  // The commands that give each window Sway's own title back: %title, after an invisible format
  // when the title may be empty (on a Sway that then keeps the old text).
  static std::vector<std::string> resets(std::initializer_list<std::int64_t> ids, bool blankFirst = false) {
    std::vector<std::string> commands;
    for (const std::int64_t id : ids) {
      if (blankFirst) commands.push_back(command(id, "\u2060"));
      commands.push_back(command(id, "%title"));
    }
    return commands;
  }
  static std::string rawCommand(std::int64_t id, const std::string& quotedArgument) {
    return "[con_id=" + std::to_string(id) + "] title_format " + quotedArgument;
  }
  // How a command whose argument starts with `argumentStart` (a plain single-quoted run) and
  // goes on with more text begins.
  static std::string commandOpening(std::int64_t id, const std::string& argumentStart) {
    const std::string whole = command(id, argumentStart);
    return whole.substr(0, whole.size() - 1);
  }
  // The text Sway draws for `command`, read by the model of Sway's parser, for a window whose own
  // title is `ownTitle`; "<...>" when Sway would not read it as one title_format.
  std::string drawnBySway(const std::string& sent, const std::string& ownTitle,
                          const std::string& appId = "xyz") const {
    const auto parsed = testing::modelExecuteCommand(sent, {{"$term", "foot"}});
    if (parsed.size() != 1 || parsed[0].argv.size() != 2 || parsed[0].argv[0] != "title_format")
      return "<not one title_format>";
    const bool markup = animator.pangoMarkup();
    const auto drawn =
        testing::modelDrawnText(testing::modelExpandTitleFormat(parsed[0].argv[1], ownTitle, appId, markup), markup);
    return drawn ? *drawn : "<markup refused>";
  }

  RuntimeSettingsRestorer restoreSettings;
  std::string savedPreset = selectedPreset;
  FakeSway sway;
  FakeProc proc;
  Client client;
  TitleAnimator animator;
  TitleAnimator::Clock::time_point now = TitleAnimator::Clock::time_point(std::chrono::hours(1));
  std::vector<std::string> printed;
  int renders = 0;
  std::size_t seenCommands = 0;
};

}  // namespace quorvex
