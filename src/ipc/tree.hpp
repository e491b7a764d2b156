// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "ipc/protocol.hpp"

namespace quorvex {

// Decoding rules shared by every record below: keys match exactly and unknown keys are ignored;
// a listed key whose value has the wrong JSON type fails the whole decode; integer fields take
// only integer literals ("pid": 12.5 fails); a plain field that is absent or null keeps its zero
// value; an optional field is nullopt when absent or null; when a key repeats, the later value
// wins. Invalid UTF-8 and lone surrogate escapes in strings become U+FFFD instead of failing.

// The most of a container's name (a window's title) that is kept when a tree or event is decoded.
inline constexpr std::size_t kMaximumTitleBytes = 4096;
// The most of any string of a tree or an event that is parsed at all: an escape writes a
// character of up to three bytes in six, so this keeps every title's first kMaximumTitleBytes.
inline constexpr std::size_t kMaximumStringBytesAsSent = 4 * kMaximumTitleBytes;

struct Rect {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};

struct WindowProperties {
  std::string Class;
  std::string Instance;
  std::string WindowRole;
  std::string WindowType;
  std::optional<std::int64_t> TransientFor;
};

struct TreeNode;
// A list entry that is JSON null is a null reference; tree walks skip it.
using TreeNodeRef = std::shared_ptr<TreeNode>;

// One node of Sway's layout tree (root, output, workspace, container or window).
struct TreeNode {
  std::int64_t ID = 0;
  std::string Name;  // at most kMaximumTitleBytes, cut where a character starts
  std::string Type;
  std::int64_t PID = 0;
  std::string Layout;
  std::optional<double> Percent;
  std::optional<std::string> AppID;
  // The "app_id" key was there, even as null: Sway writes it for views only, so a Wayland window
  // that never set an app id (null) is still a window.
  bool HasAppIDKey = false;
  std::optional<std::int64_t> Window;
  bool Focused = false;
  std::int64_t FullscreenMode = 0;
  std::string Border;  // "normal", "none", "pixel" or "csd": only "normal" draws a title bar
  bool Urgent = false;
  std::string Shell;
  bool InhibitIdle = false;
  std::optional<std::string> SandboxEngine;
  std::optional<std::string> SandboxAppID;
  std::optional<std::string> SandboxInstance;
  std::vector<std::string> Marks;
  std::vector<std::int64_t> Focus;
  quorvex::Rect Rect;
  quorvex::Rect DecoRect;
  bool HasDecoRect = false;  // Sway sent deco_rect (every Sway does; a sketched tree may not)
  quorvex::WindowProperties WindowProperties;
  std::vector<TreeNodeRef> Nodes;
  std::vector<TreeNodeRef> FloatingNodes;
};

// Decodes a GET_TREE reply. The error is the JSON decoder's message (callers add
// "decode Sway tree: ").
Result<TreeNodeRef> DecodeTree(std::string_view json);

// "workspace", "output", "window", "binding", "shutdown" or "tick".
using EventType = std::string;

struct Event {
  EventType Type;
  std::string Change;
  std::uint64_t StreamEpoch = 0;
  TreeNodeRef Container;
  TreeNodeRef Current;
  TreeNodeRef Old;
  std::string Payload;
  bool First = false;
};

// The event the stream makes up when Sway's socket file has gone.
Event endpointGoneEvent();

// Turns an event message into an Event: "decode sway event: {}" for a payload that does not
// decode (checked before the type), "unsupported sway event message type 0x…" for a type that
// is not one of the six event types, "sway <kind> event has no change type" for a missing
// change. On error no Event is returned.
Result<Event> DecodeEvent(MessageType type, std::string_view payload);

}  // namespace quorvex
