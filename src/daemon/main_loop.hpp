// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

#include "ipc/context.hpp"
#include "ipc/tree.hpp"

namespace quorvex {

class TitleAnimator;

inline constexpr std::chrono::seconds kShutdownResetTimeout{2};

// Runs the daemon until SIGINT, SIGTERM, SIGHUP, Sway's shutdown or the compositor vanishing; returns the
// exit status (0 on every orderly stop).
int runLoopWithFPS(const std::string& socket, double fps);

// The loop itself, ending when `ctx` does (its stop or its deadline) or on a shutdown event.
// Prints only a failed reset. Returns 0 on every way out, and 1 only when it could not start
// (no timer or event descriptor could be made).
int runLoop(const Context& ctx, const std::string& socket, double fps);

// Puts every title back within 2 seconds, whatever happened to the stop; prints a failure.
void resetAnimatorForShutdown(TitleAnimator& animator);

// Whether Sway's font (and so its Pango mode) may have changed: a configuration reload.
bool eventMayChangeMarkupMode(const Event& event);

// Whether the event reports that the focus moved (to a window, or to a workspace).
bool eventMovesFocus(const Event& event);

}  // namespace quorvex
