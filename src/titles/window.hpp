// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/tree.hpp"

namespace quorvex {

// A node of the tree together with the container it was found in (null for the root).
struct NodeWithParent {
  TreeNodeRef node;
  TreeNodeRef parent;
};

// Depth-first, pre-order: every container before its children, tiled children before floating
// ones. Null entries are skipped.
void walk(const TreeNodeRef& node, const TreeNodeRef& parent, std::vector<NodeWithParent>& list);

// A titled "con" or "floating_con" that belongs to a client: an "app_id" key (even null), an X11
// window or class.
bool isWindow(const TreeNode* node);

// Lower-cased app id (when present), class, instance and title (when not empty), in that order.
std::vector<std::string> identifiers(const TreeNode& node);

// The icon of the first rule whose needle occurs in any identifier, else the fallback icon.
std::string iconFor(const TreeNode& node);

// The application's short name: the last dot-separated piece of the app id, class or instance,
// at most 24 code points; "app" when there is nothing to show.
std::string appLabel(const TreeNode& node);

struct StatusBadge {
  std::string text;
  std::string color;
  std::string weight;
};

std::vector<StatusBadge> statusBadges(const TreeNode& node);
// "" or a blank followed by the badges' texts joined by blanks.
std::string visibleStatusText(const TreeNode& node);

// The configured glyph of the container's indicator state and a blank, or "".
std::string applicationIndicator(const std::vector<std::string>& marks, std::int64_t id);

// A terminal emulator's window, judged by its identifiers; its label may name the program
// running inside it.
bool isTerminalWindow(const TreeNode& node);

}  // namespace quorvex
