// SPDX-License-Identifier: MIT
#include "titles/window.hpp"

#include "common/utf8.hpp"
#include "settings/icon_rules.hpp"
#include "settings/settings.hpp"
#include "text/unicode_text.hpp"
#include "titles/indicator.hpp"

namespace quorvex {
namespace {

// Marks that are empty or begin with an underscore or "persist:" are left out of the count that
// statusBadges shows.
bool isVisibleMark(const std::string& mark) {
  return !mark.empty() && !mark.starts_with('_') && !mark.starts_with("persist:");
}

// Cuts by code point, not by byte: decodeUtf8At moves pos past what it decoded, so the cut falls
// between sequences. Text with fewer code points than count ends the loop early and is kept to its
// end.
std::string firstCodePoints(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) decodeUtf8At(text, pos);
  return repairUtf8(text.substr(0, pos));
}

}  // namespace

// Appends to list without clearing it, so a null root leaves it as it was. Floating children get
// this node as their parent too.
void walk(const TreeNodeRef& node, const TreeNodeRef& parent, std::vector<NodeWithParent>& list) {
  if (!node) return;
  list.push_back({node, parent});
  for (const auto& child : node->Nodes) walk(child, node, list);
  for (const auto& child : node->FloatingNodes) walk(child, node, list);
}

bool isWindow(const TreeNode* node) {
  if (node == nullptr) return false;
  if (node->Type != "con" && node->Type != "floating_con") return false;
  if (node->Name.empty()) return false;
  // HasAppIDKey is tested apart from AppID because a key that is present with a null value still
  // marks a client.
  return node->HasAppIDKey || node->AppID.has_value() || node->Window.has_value() ||
         !node->WindowProperties.Class.empty();
}

std::vector<std::string> identifiers(const TreeNode& node) {
  std::vector<std::string> ids;
  // A present but empty app id is pushed too, unlike the other three, which are skipped when
  // empty.
  if (node.AppID) ids.push_back(lowerCase(*node.AppID));
  if (!node.WindowProperties.Class.empty()) ids.push_back(lowerCase(node.WindowProperties.Class));
  if (!node.WindowProperties.Instance.empty()) ids.push_back(lowerCase(node.WindowProperties.Instance));
  if (!node.Name.empty()) ids.push_back(lowerCase(node.Name));
  return ids;
}

// Rules form the outer loop, so an earlier rule that matches the title beats a later one that
// matches the app id. The identifiers are lower-cased here and the needles are not, so a needle
// has to be in lower case to match.
std::string iconFor(const TreeNode& node) {
  const auto ids = identifiers(node);
  for (const auto& rule : iconRules) {
    for (const auto& id : ids) {
      if (id.find(rule.needle) != std::string::npos) return rule.icon;
    }
  }
  return kFallbackIcon;
}

std::string appLabel(const TreeNode& node) {
  std::string_view source = "app";
  if (node.AppID && !node.AppID->empty()) {
    source = *node.AppID;
  } else if (!node.WindowProperties.Class.empty()) {
    source = node.WindowProperties.Class;
  } else if (!node.WindowProperties.Instance.empty()) {
    source = node.WindowProperties.Instance;
  }
  // For "org.example.Viewer" the last dot is at 11 and the piece is "Viewer". A source that ends
  // in a dot leaves an empty piece and so the label "app".
  const std::size_t dot = source.rfind('.');
  const std::string piece = dropControlCharacters(source.substr(dot == std::string_view::npos ? 0 : dot + 1));
  // trimmed is a view into piece, so piece has to stay alive until the label is built.
  const std::string_view trimmed = trimSpace(piece);
  if (trimmed.empty()) return "app";
  return firstCodePoints(trimmed, 24);
}

std::vector<StatusBadge> statusBadges(const TreeNode& node) {
  std::vector<StatusBadge> badges;
  if (node.Urgent) badges.push_back({"!", "#cd2d2d", "bold"});
  if (node.InhibitIdle) badges.push_back({"idle", "#666666", ""});
  if (node.SandboxEngine || node.SandboxAppID || node.SandboxInstance) badges.push_back({"sbx", "#666666", ""});
  std::size_t visibleMarks = 0;
  for (const auto& mark : node.Marks) visibleMarks += isVisibleMark(mark) ? 1 : 0;
  if (visibleMarks > 0) badges.push_back({"\u25C7" + std::to_string(visibleMarks), "#666666", ""});
  return badges;
}

std::string visibleStatusText(const TreeNode& node) {
  std::string text;
  for (const auto& badge : statusBadges(node)) {
    text += ' ';
    text += badge.text;
  }
  return text;
}

std::string applicationIndicator(const std::vector<std::string>& marks, std::int64_t id) {
  const auto state = titleindicator::FromMarks(marks, id);
  if (!state) return "";
  const std::string* glyph = nullptr;
  if (*state == titleindicator::kPinned) {
    glyph = &indicators.pinned;
  } else if (*state == titleindicator::kPending) {
    glyph = &indicators.pending;
  } else if (*state == titleindicator::kRegistered) {
    glyph = &indicators.registered;
  } else {
    glyph = &indicators.unregistered;
  }
  // An empty configured glyph yields no blank either.
  return glyph->empty() ? "" : *glyph + " ";
}

bool isTerminalWindow(const TreeNode& node) {
  static constexpr std::string_view kTerminalNeedles[] = {"alacritty", "foot", "kitty", "wezterm", "terminal"};
  for (const auto& id : identifiers(node)) {
    for (const auto needle : kTerminalNeedles) {
      if (id.find(needle) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace quorvex
