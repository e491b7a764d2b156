#pragma once

#include <string>

namespace quorvex {

// Runs the daemon until SIGINT, SIGTERM, Sway's shutdown or the socket vanishing; returns the
// exit status (0 on every orderly stop).
int runLoopWithFPS(const std::string& socket, double fps);

}  // namespace quorvex
