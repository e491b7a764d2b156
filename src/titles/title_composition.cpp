// SPDX-License-Identifier: MIT
#include "titles/title_composition.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "settings/settings.hpp"
#include "text/terminal_columns.hpp"
#include "text/unicode_text.hpp"
#include "titles/window.hpp"

namespace quorvex {
namespace {

// Columns kept free beside the title so that a long title never squeezes the art to nothing.
constexpr std::int64_t kArtRoomColumns = 24;
constexpr std::int64_t kChildLabelColumns = 18;
// Sway keeps this many pixels free at each end of a title bar (its default titlebar_padding) and
// cuts whatever text runs into them, so only the rest of the bar holds columns.
constexpr std::int64_t kSwayTitlePadding = 5;

// A hostile tab width or a tiny configured character width must not make the conversion
// undefined; no tab is wider than int32 columns anyway.
std::int64_t saturatingColumns(double value) {
  if (std::isnan(value)) return 0;
  constexpr auto kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (value <= -kMax) return -std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::int64_t tabWidthPixels(const TreeNode& node, const TreeNode* parent) {
  const std::int64_t parentWidth = parent != nullptr ? parent->Rect.Width : 0;
  const bool tabbed = parent != nullptr && parent->Layout == "tabbed";
  // Sway divides a tabbed parent among all its children, containers too, and gives the last tab
  // what the division leaves over.
  const std::int64_t tabs = tabbed ? static_cast<std::int64_t>(parent->Nodes.size()) : 0;
  // Told by id: a window described by an event is a copy of the node its parent holds.
  const bool lastTab = tabbed && !parent->Nodes.empty() && parent->Nodes.back() && parent->Nodes.back()->ID == node.ID;
  const auto tabWidth = [&](std::int64_t share) {
    return std::max<std::int64_t>(lastTab ? parentWidth - share * (tabs - 1) : share, 1);
  };
  // The title bar Sway draws for the window: a tab, a full-width bar in a stack, or the window's
  // own bar inside a split container, which may sit in tabs of its own.
  if (node.DecoRect.Width > 0) return tabWidth(node.DecoRect.Width);
  if (tabbed && tabs > 0 && parentWidth > 0) return tabWidth(parentWidth / tabs);
  return std::max({node.Rect.Width, parentWidth, std::int64_t{240}});
}

bool titleBarVisible(const TreeNode& node, const TreeNode* parent) {
  if (node.FullscreenMode != 0) return false;
  // Sway reports the bar it draws as deco_rect, and a bar it does not draw as zeros: a border
  // other than "normal" outside tabs, and from 1.8 a lone tab under `hide_edge_borders --i3`.
  if (node.HasDecoRect && node.DecoRect.Height <= 0) return false;
  if (parent != nullptr && (parent->Layout == "tabbed" || parent->Layout == "stacked")) return true;
  return node.Border.empty() || node.Border == "normal";
}

std::string windowLabel(const TreeNode& node, std::string_view childLabel) {
  std::string label = appLabel(node);
  if (!childLabel.empty()) label += " \u203A " + truncateColumns(childLabel, kChildLabelColumns);
  return label;
}

ComposedTitle composeWindowTitle(const TreeNode& node, const TreeNode* parent, bool focused,
                                 std::string_view childLabel) {
  std::string head = applicationIndicator(node.Marks, node.ID);
  head += iconFor(node);
  head += ' ';
  head += windowLabel(node, childLabel);
  head += visibleStatusText(node);
  head += ": ";
  if (!focused) return {head, 0, true};
  // Measured as it will be shown: tabs as spaces, controls dropped.
  const std::string name = titleSafeText(node.Name);

  const std::int64_t textPixels = std::max<std::int64_t>(tabWidthPixels(node, parent) - 2 * kSwayTitlePadding, 0);
  const std::int64_t columns = saturatingColumns(static_cast<double>(textPixels) / settings.approxCharWidth);
  const std::int64_t headColumns = terminalColumns(head);
  const std::int64_t nameColumns = terminalColumns(name);
  const std::int64_t limit = std::max(settings.titleReserveColumns, columns - headColumns - kArtRoomColumns);
  const std::string shown = truncateColumns(name, std::min(nameColumns, limit));
  // The blank between the title and the art takes a column of its own: the whole title is then
  // exactly `columns` wide, which Sway draws without cutting when the character width is right.
  const std::int64_t art = columns - headColumns - terminalColumns(shown) - 1;
  return {head + shown, art > 0 ? art : 0};
}

}  // namespace quorvex
