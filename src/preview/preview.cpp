// SPDX-License-Identifier: MIT
#include "preview/preview.hpp"

#include <unistd.h>

#include <memory>

#include "audio/capture.hpp"
#include "audio/meter.hpp"
#include "audio/recorder_tap.hpp"
#include "engine/registry.hpp"
#include "preview/model.hpp"
#include "preview/output_buffer.hpp"
#include "preview/preset_names.hpp"
#include "preview/terminal_locale.hpp"
#include "preview/terminal_program.hpp"
#include "preview/terminal_signals.hpp"

namespace quorvex {

Status runPreview(int outputFd, double fps) {
  if (::isatty(outputFd) == 0) return fail("preview requires an interactive terminal on stdout");
  if (::isatty(STDIN_FILENO) == 0) return fail("preview requires an interactive terminal on stdin");

  std::vector<std::string> names = previewPresetNames();
  if (names.empty()) return fail("no animation presets are available to preview");

  // Order matters: the locale and the signal mask are settled before the capture starts its
  // task, and standard error is diverted before anything can write to it, until the capture
  // has stopped and the terminal is back to normal.
  const TerminalLocale locale;
  auto signals = TerminalSignals::block();
  if (!signals) return std::unexpected(Error::wrap("run terminal preview", signals.error()));
  auto divertedErrors = DivertedOutput::start(STDERR_FILENO);  // without it messages may tear the screen

  // The recorder is read at the frame ticks, by the loop that draws them, not at its bursts.
  std::shared_ptr<RecorderTap> tap;
  AudioMonitor capture;
  if (presetListUsesAudio(names)) {
    tap = std::make_shared<RecorderTap>(sharedAudioMeter);
    capture = startDefaultAudioMonitor(tap);
  }
  PreviewModel model = newPreviewModel(std::move(names), fps);
  Status result = runTerminalProgram(model, STDIN_FILENO, outputFd, signals->fd(), [&tap] {
    if (tap) tap->drain();
  });
  capture.stop();
  if (divertedErrors) divertedErrors->restore();

  if (!result) return std::unexpected(Error::wrap("run terminal preview", result.error()));
  return {};
}

}  // namespace quorvex
