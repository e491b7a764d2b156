// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "ipc/context.hpp"
#include "ipc/tree.hpp"

namespace quorvex {

class TitleAnimator;

inline constexpr std::chrono::seconds kShutdownResetTimeout{2};

// How the running loop can be steered: quorvexctl's requests on the control socket, SIGUSR1
// (toggle the art) and SIGUSR2 (reload), and a takeover that begins with titles already set.
struct LoopSteering {
  // The control socket to serve; empty serves none.
  std::string controlSocket;
  // Re-reads the configuration and applies it: a text for the requester, or everything that is
  // wrong with it (nothing has changed then). Without it a reload is refused.
  std::function<Result<std::string>()> reloadConfiguration;
  // Windows another daemon titled and handed over to this one.
  std::vector<std::int64_t> inheritedWindows;
  // A signalfd of SIGUSR1 and SIGUSR2, or -1.
  int steeringSignals = -1;
  // Set when the loop ended by handing its titles over to a successor: nothing was reset.
  bool* handedOver = nullptr;
};

// Runs the daemon until SIGINT, SIGTERM, SIGHUP, Sway's shutdown, the compositor vanishing or a
// handover; returns the exit status (0 on every orderly stop).
int runLoopWithFPS(const std::string& socket, double fps, LoopSteering steering = {});

// The loop itself, ending when `ctx` does (its stop or its deadline), on a shutdown event or on
// a handover. Prints only a failed reset. Returns 0 on every way out, and 1 only when it could
// not start (no timer or event descriptor could be made).
int runLoop(const Context& ctx, const std::string& socket, double fps, LoopSteering steering = {});

// Puts every title back within 2 seconds, whatever happened to the stop; prints a failure.
void resetAnimatorForShutdown(TitleAnimator& animator);

// Whether Sway's font (and so its Pango mode) may have changed: a configuration reload.
bool eventMayChangeMarkupMode(const Event& event);

// Whether the event reports that the focus moved (to a window, or to a workspace).
bool eventMovesFocus(const Event& event);

}  // namespace quorvex
