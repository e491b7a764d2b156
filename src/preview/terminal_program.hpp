// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "common/error.hpp"
#include "preview/model.hpp"

namespace quorvex {

// Runs `model` full-screen on the alternate screen of the terminal on `outputFd`, reading keys
// from `inputFd`, until the model quits or a signal of `signalFd` (see TerminalSignals) ends it.
// Frames are drawn only when the view changed, and curses sends only the cells that differ. The
// terminal is restored on every way out. `beforeTick`, when given, runs at each frame tick just
// before the model sees it (the preview reads the recorder there).
Status runTerminalProgram(PreviewModel& model, int inputFd, int outputFd, int signalFd,
                          std::function<void()> beforeTick = {});

}  // namespace quorvex
