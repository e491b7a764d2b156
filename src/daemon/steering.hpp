// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "daemon/control_protocol.hpp"

namespace quorvex {

// What `quorvexctl status` reports.
struct SteeringStatus {
  std::string preset;  // the preset that mostly shows now
  bool rotating = true;
  bool paused = false;
  double fps = 0;
  bool soundActive = false;
  std::size_t windows = 0;  // windows whose title the daemon sets
};

// "preset aurora (rotation), 25 fps, playing"
std::string statusLine(const SteeringStatus& status);
// One JSON object: preset, rotation, rotation_presets, paused, fps, sound_active, windows,
// version, pid.
std::string statusJson(const SteeringStatus& status);

// What a request may do to the running loop. Every hook runs on the loop's thread.
struct SteeringHooks {
  // The display frame counter, caught up with the clock.
  std::function<std::int64_t()> frameNow;
  // What the focused tab shows has changed: draw it now and plan the next wake.
  std::function<void()> showChange;
  std::function<bool()> paused;
  std::function<void(bool)> setPaused;
  // Re-reads the configuration: a text to show, or what is wrong (nothing then changed).
  std::function<Result<std::string>()> reload;
  // Leave the loop without resetting the titles; answers with the windows handed over.
  std::function<std::vector<std::int64_t>()> handOver;
  std::function<SteeringStatus()> status;
};

ControlReply steer(const ControlRequest& request, const SteeringHooks& hooks);
// The whole exchange: the request's text in, the reply's text out.
std::string steerText(std::string_view request, const SteeringHooks& hooks);

// "windows 3 4 5\n" of a handover's answer, and back.
std::string handedOverText(const std::vector<std::int64_t>& windows);
std::vector<std::int64_t> parseHandedOver(std::string_view text);

}  // namespace quorvex
