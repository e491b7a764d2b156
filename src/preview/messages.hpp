// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace quorvex {

// A key press: the text it types (empty for keys that type nothing) and its keystroke name
// ("up", "pgdown", "ctrl+c", "space", "a", ...).
struct PreviewKeyMsg {
  std::string text;
  std::string name;
  // What the key means: its text, or its name when it types nothing or only a space.
  std::string key() const { return text.empty() || text == " " ? name : text; }
};

// The terminal's size, delivered at start and after every resize.
struct PreviewWindowSizeMsg {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct PreviewTickMsg {
  std::chrono::steady_clock::time_point time;  // when the tick fired; the model does not use it
};

using PreviewMessage = std::variant<PreviewKeyMsg, PreviewWindowSizeMsg, PreviewTickMsg>;

// What the model asks of the program loop after a message.
struct PreviewCommand {
  enum class Kind { none, tick, quit };
  Kind kind = Kind::none;
  std::chrono::nanoseconds delay{0};  // for `tick`: deliver a PreviewTickMsg after this long
};

// Delivers one PreviewTickMsg after one frame period at `fps`.
PreviewCommand previewTick(double fps);

}  // namespace quorvex
