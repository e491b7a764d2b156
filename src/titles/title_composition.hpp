// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/sway_version.hpp"
#include "ipc/tree.hpp"

namespace quorvex {

// A window's title before any art: indicator, icon, label, badges, ": " and its own title. A
// focused window's title is cut to leave `artWidth` columns for the strip (0: no strip). Any
// other window's own title is left to Sway's %title (`endsWithWindowTitle`), so that it stays
// live without a command of ours, even after we are gone.
struct ComposedTitle {
  std::string text;
  std::int64_t artWidth = 0;
  bool endsWithWindowTitle = false;
};

// The pixel width of the title bar Sway draws for the window: a tab's share of its tabbed parent,
// divided as the answering Sway divides it; another bar as Sway reports it (deco_rect); without a
// report at least the window's, its parent's and 240 pixels.
std::int64_t tabWidthPixels(const TreeNode& node, const TreeNode* parent, TabWidthRule rule);

// Whether Sway draws the window's title anywhere: never while it is fullscreen; inside a tabbed or
// stacked container always (its tab); elsewhere only with a "normal" border. A tree that does not
// say which border a window has counts as drawing it.
bool titleBarVisible(const TreeNode& node, const TreeNode* parent);

// The window's label: its application label, followed for a terminal by the program running in
// it when `childLabel` is not empty.
std::string windowLabel(const TreeNode& node, std::string_view childLabel);

// The whole title of `node` as quorvex shows it, from the node, its parent, whether it has focus
// and the label of the program inside it ("" when there is none or it is not looked for). Pure:
// the settings, indicator glyphs and icon rules in force are its only other inputs.
ComposedTitle composeWindowTitle(const TreeNode& node, const TreeNode* parent, bool focused, std::string_view childLabel,
                                 TabWidthRule tabRule);

}  // namespace quorvex
