// SPDX-License-Identifier: MIT
#include "preview/model.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "audio/snapshot_source.hpp"
#include "audio/sound_response.hpp"
#include "engine/frame_timing.hpp"
#include "engine/registry.hpp"
#include "text/display_text.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {

namespace {

constexpr std::string_view kFooterHelp = "↑/↓ scroll  PgUp/PgDn page  Home/End jump  q quit  ";

}  // namespace

PreviewCommand previewTick(double fps) { return PreviewCommand{PreviewCommand::Kind::tick, frameDuration(fps)}; }

PreviewModel::PreviewModel(std::vector<std::string> names, double fps)
    : names_(std::move(names)),
      fps_(fps),
      lastMotion_(motionPhase(0)),
      lastAudio_(soundSnapshotSource()),
      hasAudio_(presetListUsesAudio(names_)) {}

PreviewModel newPreviewModel(std::vector<std::string> names, double fps) { return PreviewModel(std::move(names), fps); }

PreviewCommand PreviewModel::Init() const { return previewTick(fps_); }

PreviewCommand PreviewModel::Update(const PreviewMessage& message) {
  if (const auto* key = std::get_if<PreviewKeyMsg>(&message)) return handleKey(*key);
  if (const auto* size = std::get_if<PreviewWindowSizeMsg>(&message)) {
    resize(size->width, size->height);
    return {};
  }
  return handleTick();
}

PreviewCommand PreviewModel::handleKey(const PreviewKeyMsg& message) {
  ++viewRevision_;
  const std::int64_t top = viewport_.topOffset();
  const PreviewCommand command = moveView(message.key());
  // Rows that scroll into view are drawn at the current phase before they are shown.
  if (viewport_.topOffset() != top) refreshContent();
  return command;
}

PreviewCommand PreviewModel::moveView(const std::string& key) {
  if (key == "j" || key == "down") {
    viewport_.scrollDown(1);
  } else if (key == "k" || key == "up") {
    viewport_.scrollUp(1);
  } else if (key == "pgup") {
    if (!viewport_.atTop()) viewport_.scrollUp(viewport_.height());
  } else if (key == "pgdown") {
    viewport_.pageDown();
  } else if (key == "home") {
    viewport_.gotoTop();
  } else if (key == "end") {
    viewport_.gotoBottom();
  } else if (key == "q" || key == "ctrl+c") {
    return PreviewCommand{PreviewCommand::Kind::quit, {}};
  } else {
    viewport_.handleKey(key);
  }
  return {};
}

PreviewCommand PreviewModel::handleTick() {
  ++phase_;
  const std::int64_t motion = motionPhase(phase_);
  AudioSnapshot audio = hasAudio_ ? soundSnapshotSource() : lastAudio_;
  if (motion != lastMotion_ || !sameAudioVisual(audio, lastAudio_)) {
    lastMotion_ = motion;
    lastAudio_ = std::move(audio);
    refreshContent();
  }
  return previewTick(fps_);
}

void PreviewModel::resize(std::int64_t width, std::int64_t height) {
  Result<PreviewLayout> layout = calculatePreviewLayout(names_, width, height);
  ready_ = true;
  ++viewRevision_;
  if (!layout) {
    layoutError_ = std::move(layout.error());
    return;
  }
  layoutError_.reset();
  layout_ = *layout;
  viewport_.setSize(width, height - 1);  // the last row is the footer
  rebuildLines();
  refreshContent();
}

// Every line at the new layout, without art: refreshContent draws the rows that are on screen.
void PreviewModel::rebuildLines() {
  labels_.clear();
  labels_.reserve(names_.size());
  renderers_.clear();
  renderers_.reserve(names_.size());
  std::string content;
  for (const std::string& name : names_) {
    if (!labels_.empty()) content += "\n\n";
    // Names come from the configuration: shown, never obeyed, like the art (see View).
    labels_.emplace_back();
    appendDisplayText(previewLabel(name, layout_), labels_.back());
    content += labels_.back();
    // The names stay the same for the whole preview: the registry is searched once per name.
    renderers_.push_back(presetRenderersFor(name));
  }
  viewport_.setContent(content);
  drawnRows_.assign(names_.size(), DrawnRow{});
}

void PreviewModel::refreshContent() {
  if (layoutError_ || layout_.width == 0) return;
  ++viewRevision_;
  if (drawnRows_.size() != names_.size() || renderers_.size() != names_.size()) rebuildLines();
  // Presets i with their line 2i inside the viewport.
  const std::int64_t top = viewport_.topOffset();
  const auto first = static_cast<std::size_t>((top + 1) / 2);
  const auto end = std::min(names_.size(), static_cast<std::size_t>((top + viewport_.height() + 1) / 2));
  const std::int64_t motion = motionPhase(phase_);
  // Every row of this refresh hears the snapshot its freshness was judged by.
  const PinnedSoundFrame frame(lastAudio_);
  // A silent sound preset draws with its plain sibling's renderer, which gives the same strip for
  // the same width and phase: a row drawn in this refresh lends its art to the other.
  std::vector<std::size_t>& drawnNow = drawnThisRefresh_;
  drawnNow.clear();
  for (std::size_t i = first; i < end; ++i) {
    const PresetRenderers& renderers = renderers_[i];
    const AnimationFunc* renderer = animationFuncFor(renderers);
    if (renderer != nullptr && !*renderer) renderer = nullptr;
    // Only a sound preset's own renderer reads the audio; its silent fallback does not.
    const bool hears = renderer != nullptr && renderers.sound && renderer == renderers.own;
    DrawnRow& row = drawnRows_[i];
    const bool current =
        row.drawn && row.renderer == renderer && (renderer == nullptr || row.motion == motion) &&
        (!hears || (row.audioRevision == lastAudio_.Revision && row.captureAvailable == lastAudio_.CaptureAvailable &&
                    row.audioActive == lastAudio_.Active));
    if (current) continue;
    row = DrawnRow{true, renderer, motion, lastAudio_.Revision, lastAudio_.CaptureAvailable, lastAudio_.Active};

    lineBuffer_.assign(labels_[i]);
    if (renderer != nullptr) {
      const auto twin =
          std::ranges::find_if(drawnNow, [&](std::size_t j) { return drawnRows_[j].renderer == renderer; });
      if (!hears && twin != drawnNow.end()) {
        lineBuffer_ +=
            std::string_view(viewport_.line(static_cast<std::int64_t>(2 * *twin))).substr(labels_[*twin].size());
      } else {
        appendDisplayPrefix((*renderer)(layout_.artColumns, motion), layout_.artColumns, lineBuffer_);
        if (!hears) drawnNow.push_back(i);
      }
    }
    // The label fills labelColumns and the gap, the art at most artColumns: the layout's width.
    viewport_.setLine(static_cast<std::int64_t>(2 * i), lineBuffer_, true);
  }
}

const std::string& PreviewModel::footer() const {
  // Formatting the percentage costs more than the rest of a frame's text; it changes only with
  // the scroll position, the content or the size.
  const std::array<std::int64_t, 4> key{viewport_.topOffset(), viewport_.lineCount(), viewport_.height(),
                                        layout_.width};
  if (key == footerKey_ && !footer_.empty()) return footer_;
  footerKey_ = key;
  char position[16];
  std::snprintf(position, sizeof position, "%3.0f%%", viewport_.scrollPercent() * 100.0);
  std::string text(kFooterHelp);
  text += position;
  footer_ = truncateTerminalColumns(text, layout_.width);
  return footer_;
}

std::string PreviewModel::View() const {
  if (!ready_) return std::string(kPreparingPreviewText);
  if (layoutError_) return layoutError_->message();
  std::string screen = viewport_.view();
  screen += '\n';
  screen += footer();
  return screen;
}

bool PreviewModel::ViewRows(std::vector<std::string_view>& rows) const {
  rows.clear();
  if (!ready_ || layoutError_) return false;
  viewport_.viewRows(rows);
  rows.emplace_back(footer());
  return true;
}

}  // namespace quorvex
