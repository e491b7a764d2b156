// SPDX-License-Identifier: MIT
#include "preview/model.hpp"

#include <cstdio>
#include <utility>

#include "audio/snapshot_source.hpp"
#include "audio/sound_response.hpp"
#include "engine/frame_timing.hpp"
#include "engine/registry.hpp"
#include "text/terminal_columns.hpp"

namespace quorvex {

namespace {

constexpr std::string_view kFooterHelp = "↑/↓ scroll  PgUp/PgDn page  Home/End jump  q quit  ";

std::string joinLines(const std::vector<std::string>& lines) {
  std::size_t size = lines.size();
  for (const std::string& line : lines) size += line.size();
  std::string joined;
  joined.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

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
  const std::string key = message.key();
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
  refreshContent();
}

void PreviewModel::refreshContent() {
  if (layoutError_ || layout_.width == 0) return;
  ++viewRevision_;
  viewport_.setContent(joinLines(previewLines(names_, layout_, phase_)));
}

std::string PreviewModel::footer() const {
  char position[16];
  std::snprintf(position, sizeof position, "%3.0f%%", viewport_.scrollPercent() * 100.0);
  std::string text(kFooterHelp);
  text += position;
  return truncateTerminalColumns(text, layout_.width);
}

std::string PreviewModel::View() const {
  if (!ready_) return std::string(kPreparingPreviewText);
  if (layoutError_) return layoutError_->message();
  std::string screen = viewport_.view();
  screen += '\n';
  screen += footer();
  return screen;
}

}  // namespace quorvex
