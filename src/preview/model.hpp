// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/snapshot.hpp"
#include "common/error.hpp"
#include "engine/registry.hpp"
#include "preview/layout.hpp"
#include "preview/messages.hpp"
#include "preview/viewport.hpp"

namespace quorvex {

inline constexpr std::string_view kPreparingPreviewText = "Preparing animation preview…";

// The state of the preview that the program loop drives: Init once, Update for every message,
// View whenever the screen may have changed. Rendering happens only in refreshContent, and a
// tick calls it only when the art can look different.
class PreviewModel {
 public:
  PreviewModel(std::vector<std::string> names, double fps);

  PreviewCommand Init() const;
  PreviewCommand Update(const PreviewMessage& message);
  // Once ready and laid out, every row of the view is display-ready: labels and art are cut to
  // their columns with invalid bytes as U+FFFD, tabs as spaces and control characters dropped,
  // so the terminal writer can send the rows as they are.
  std::string View() const;
  // The rows of View() as views, valid until the next update, when it shows the laid-out preset
  // lines; false, with `rows` empty, when it shows a message instead.
  bool ViewRows(std::vector<std::string_view>& rows) const;

  void resize(std::int64_t width, std::int64_t height);
  void refreshContent();

  const std::vector<std::string>& names() const noexcept { return names_; }
  const PreviewViewport& viewport() const noexcept { return viewport_; }
  const PreviewLayout& layout() const noexcept { return layout_; }
  const std::optional<Error>& layoutError() const noexcept { return layoutError_; }
  std::int64_t phase() const noexcept { return phase_; }
  bool hasAudio() const noexcept { return hasAudio_; }
  bool ready() const noexcept { return ready_; }
  // Changes whenever View may give a different screen; equal values mean an equal screen, so the
  // program loop can skip asking for it.
  std::uint64_t viewRevision() const noexcept { return viewRevision_; }

 private:
  PreviewCommand handleKey(const PreviewKeyMsg& key);
  PreviewCommand moveView(const std::string& key);
  PreviewCommand handleTick();
  const std::string& footer() const;
  void rebuildLines();

  // What a preset's row was last drawn from. A row is drawn again only while it is on screen,
  // and only when its renderer or the motion phase changed or, for art that hears, the audio.
  struct DrawnRow {
    bool drawn = false;
    const AnimationFunc* renderer = nullptr;
    std::int64_t motion = 0;
    std::uint64_t audioRevision = 0;
    bool captureAvailable = false;
    bool audioActive = false;
  };

  std::vector<std::string> names_;
  PreviewViewport viewport_;
  PreviewLayout layout_;
  double fps_;
  std::int64_t phase_ = 0;
  std::int64_t lastMotion_;
  AudioSnapshot lastAudio_;
  bool hasAudio_;
  bool ready_ = false;
  std::optional<Error> layoutError_;
  std::uint64_t viewRevision_ = 0;
  std::vector<std::string> labels_;         // per preset: its line up to the art
  std::vector<PresetRenderers> renderers_;  // per preset: what the dispatch chooses from
  std::vector<DrawnRow> drawnRows_;
  std::string lineBuffer_;
  std::vector<std::size_t> drawnThisRefresh_;  // kept to spare an allocation per refresh
  mutable std::string footer_;                 // the footer, and what it was made for
  mutable std::array<std::int64_t, 4> footerKey_{};
};

PreviewModel newPreviewModel(std::vector<std::string> names, double fps);

}  // namespace quorvex
