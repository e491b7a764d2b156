// SPDX-License-Identifier: MIT
#include "preview/layout.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/frame_timing.hpp"
#include "engine/registry.hpp"
#include "settings/settings.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {

namespace {

// Room for a name, the two-space gap and enough art to be worth looking at.
constexpr std::int64_t kMinimumColumnsBeyondLabel = 10;
constexpr std::int64_t kLabelGap = 2;
constexpr std::int64_t kMinimumRows = 2;  // one content row and the footer

}  // namespace

Result<PreviewLayout> calculatePreviewLayout(const std::vector<std::string>& names, std::int64_t width,
                                             std::int64_t height) {
  if (names.empty()) return fail("no animation presets are available to preview");

  std::int64_t labelColumns = 0;
  for (const std::string& name : names) labelColumns = std::max(labelColumns, terminalColumns(name));

  if (width < labelColumns + kMinimumColumnsBeyondLabel) {
    return fail(fmt::format("preview needs at least {} terminal columns (currently {})",
                            labelColumns + kMinimumColumnsBeyondLabel, width));
  }
  if (height < kMinimumRows) {
    return fail(fmt::format("preview needs at least {} terminal rows (currently {})", kMinimumRows, height));
  }
  const std::int64_t artColumns =
      std::max<std::int64_t>(0, std::min(settings.maxArtColumns, width - labelColumns - kLabelGap));
  return PreviewLayout{width, height, labelColumns, artColumns};
}

std::string previewLabel(const std::string& name, const PreviewLayout& layout) {
  std::string label = name;
  const std::int64_t padding = std::max<std::int64_t>(0, layout.labelColumns - terminalColumns(name));
  label.append(static_cast<std::size_t>(padding + kLabelGap), ' ');
  return label;
}

std::vector<std::string> previewLines(const std::vector<std::string>& names, const PreviewLayout& layout,
                                      std::int64_t phase) {
  const std::int64_t motion = motionPhase(phase);
  // A silent sound preset draws with its plain sibling's renderer, and a renderer gives the same
  // strip for the same width and phase: each renderer draws once per call.
  std::vector<std::pair<const AnimationFunc*, std::string>> drawn;
  const auto artOf = [&](const AnimationFunc* renderer) -> const std::string& {
    for (const auto& [known, art] : drawn) {
      if (known == renderer) return art;
    }
    drawn.emplace_back(renderer, truncateTerminalColumns((*renderer)(layout.artColumns, motion), layout.artColumns));
    return drawn.back().second;
  };

  std::vector<std::string> lines;
  lines.reserve(names.empty() ? 0 : 2 * names.size() - 1);
  drawn.reserve(names.size());
  for (const std::string& name : names) {
    if (!lines.empty()) lines.emplace_back();

    std::string line = previewLabel(name, layout);
    if (const AnimationFunc* renderer = animationFuncFor(name); renderer != nullptr && *renderer) {
      line += artOf(renderer);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quorvex
