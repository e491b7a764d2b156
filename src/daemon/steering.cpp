// SPDX-License-Identifier: MIT
#include "daemon/steering.hpp"

#include <unistd.h>

#include <charconv>

#include <fmt/format.h>

#include "engine/playback.hpp"
#include "engine/registry.hpp"
#include "text/closest_names.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Carries out control requests on the running loop and words the replies. steerText parses the
// request, steer picks the action for its verb, and the result goes back as a reply whose first
// field is true from done and false from refused. Actions that change the picture take the current
// frame first, alter playback or the pause state, and call showChange last, so that the new state
// is what gets drawn. handedOverText and parseHandedOver are the two ends of the handover answer.
ControlReply done(std::string text) { return {true, std::move(text)}; }
ControlReply refused(std::string text) { return {false, std::move(text)}; }

// The name is checked against the registry before playback is touched, so an unknown one changes
// nothing and only costs the search for similar names.
ControlReply choosePreset(const std::string& name, const SteeringHooks& hooks) {
  if (!presetRegistry.contains(name)) {
    std::vector<std::string> names;
    for (const auto& [known, renderer] : presetRegistry) names.push_back(known);
    std::string text = fmt::format("unknown preset {}", quoteForMessage(name));
    if (const auto closest = closestNames(name, names); !closest.empty()) {
      text += fmt::format("; did you mean {}?", alternativesText(closest));
    }
    return refused(text + "\n");
  }
  playPreset(name, hooks.frameNow());
  hooks.showChange();
  return done({});
}

// Asking for the state already in force succeeds without a redraw.
ControlReply setPaused(bool paused, const SteeringHooks& hooks) {
  if (hooks.paused() != paused) {
    // Called for its effect, with the result dropped: the counter catches up with the clock while
    // the old pause state still holds.
    hooks.frameNow();
    hooks.setPaused(paused);
    hooks.showChange();
  }
  return done({});
}

}  // namespace

std::string statusLine(const SteeringStatus& status) {
  return fmt::format("preset {} ({}), {} fps, {}\n", textForMessage(status.preset),
                     status.rotating ? "rotation" : "chosen", status.fps, status.paused ? "paused" : "playing");
}

std::string statusJson(const SteeringStatus& status) {
  std::string rotation;
  // Lists the rotation's presets even while a chosen one plays. The comma goes before each name
  // but the first, when the string is still empty.
  for (const std::string& name : rotationPresets) rotation += (rotation.empty() ? "" : ",") + jsonString(name);
  return fmt::format(
      "{{\"preset\":{},\"rotation\":{},\"rotation_presets\":[{}],\"paused\":{},\"fps\":{},\"sound_active\":{},"
      "\"windows\":{},\"version\":{},\"pid\":{}}}\n",
      jsonString(status.preset), status.rotating, rotation, status.paused, status.fps, status.soundActive,
      status.windows, jsonString(QUORVEX_VERSION), ::getpid());
}

ControlReply steer(const ControlRequest& request, const SteeringHooks& hooks) {
  switch (request.verb) {
    case ControlVerb::status:
      return done(statusLine(hooks.status()));
    case ControlVerb::statusJson:
      return done(statusJson(hooks.status()));
    case ControlVerb::pause:
      return setPaused(true, hooks);
    case ControlVerb::resume:
      return setPaused(false, hooks);
    case ControlVerb::toggle:
      return setPaused(!hooks.paused(), hooks);
    case ControlVerb::next:
    case ControlVerb::previous:
      stepPlayback(request.verb == ControlVerb::next ? PlaybackStep::next : PlaybackStep::previous, hooks.frameNow());
      hooks.showChange();
      return done({});
    case ControlVerb::preset:
      return choosePreset(request.argument, hooks);
    // Takes the same path as a named preset, but with an empty name and no registry lookup.
    case ControlVerb::rotate:
      playPreset({}, hooks.frameNow());
      hooks.showChange();
      return done({});
    case ControlVerb::reload: {
      auto reloaded = hooks.reload();
      if (!reloaded) return refused(reloaded.error().message() + "\n");
      return done(std::move(*reloaded));
    }
    case ControlVerb::handover:
      return done(handedOverText(hooks.handOver()));
  }
  return refused("unknown request\n");
}

std::string steerText(std::string_view request, const SteeringHooks& hooks) {
  auto parsed = parseControlRequest(request);
  // A request that does not parse is answered too, so the caller gets reply text either way.
  if (!parsed) return controlReplyText(refused(parsed.error().message() + "\n"));
  return controlReplyText(steer(*parsed, hooks));
}

std::string handedOverText(const std::vector<std::int64_t>& windows) {
  std::string text = "windows";
  for (const std::int64_t id : windows) text += fmt::format(" {}", id);
  return text + "\n";
}

// Reports no error: a wrong prefix gives an empty list, and a bad, overflowing or non-positive id
// ends the reading but keeps the ids before it. "windows 3 4 x 5" gives 3 and 4.
std::vector<std::int64_t> parseHandedOver(std::string_view text) {
  std::vector<std::int64_t> windows;
  if (!text.starts_with("windows")) return windows;
  text.remove_prefix(std::string_view("windows").size());
  while (!text.empty()) {
    // from_chars does not skip blanks, so separators have to be removed first.
    if (text.front() == ' ' || text.front() == '\n') {
      text.remove_prefix(1);
      continue;
    }
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || id <= 0) break;
    windows.push_back(id);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  return windows;
}

}  // namespace quorvex
