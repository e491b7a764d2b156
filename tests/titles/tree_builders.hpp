// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ipc/tree.hpp"

namespace quorvex {

// A Wayland window as Sway reports it.
inline TreeNodeRef makeWindow(std::int64_t id, std::string name, std::string appId, std::int64_t width = 640) {
  auto node = std::make_shared<TreeNode>();
  node->ID = id;
  node->Name = std::move(name);
  node->Type = "con";
  node->AppID = std::move(appId);
  // Only the width is filled in; a test that depends on the border, the fullscreen mode or
  // DecoRect sets it on the returned node.
  node->Rect.Width = width;
  return node;
}

// Children are shared, not copied, so later changes to a child show through the parent. Their
// widths are not fitted to the container's.
inline TreeNodeRef makeContainer(std::int64_t id, std::string type, std::string layout, std::int64_t width,
                                 std::vector<TreeNodeRef> children) {
  auto node = std::make_shared<TreeNode>();
  node->ID = id;
  node->Type = std::move(type);
  node->Layout = std::move(layout);
  node->Rect.Width = width;
  node->Nodes = std::move(children);
  return node;
}

}  // namespace quorvex
