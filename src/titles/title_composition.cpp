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
  if (parent != nullptr && (parent->Layout == "tabbed" || parent->Layout == "stacked")) {
    std::int64_t tabs = 0;
    for (const auto& sibling : parent->Nodes) tabs += isWindow(sibling.get()) ? 1 : 0;
    if (tabs > 0 && parentWidth > 0) return std::max<std::int64_t>(parentWidth / tabs, 1);
  }
  return std::max({node.Rect.Width, parentWidth, std::int64_t{240}});
}

bool titleBarVisible(const TreeNode& node, const TreeNode* parent) {
  if (node.FullscreenMode != 0) return false;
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
  const std::string name = dropControlCharacters(node.Name);

  const std::int64_t columns =
      saturatingColumns(static_cast<double>(tabWidthPixels(node, parent)) / settings.approxCharWidth);
  const std::int64_t headColumns = terminalColumns(head);
  const std::int64_t nameColumns = terminalColumns(name);
  const std::int64_t limit = std::max(settings.titleReserveColumns, columns - headColumns - kArtRoomColumns);
  const std::string shown = truncateColumns(name, std::min(nameColumns, limit));
  const std::int64_t art = columns - headColumns - terminalColumns(shown) + 1;
  return {head + shown, art > 0 ? art : 0};
}

}  // namespace quorvex
