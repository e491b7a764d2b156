// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvex {

// One request per connection: a verb and at most one argument on one line ("preset aurora\n");
// the answer is "ok\n" or "error\n" followed by the text to show.
enum class ControlVerb { status, statusJson, pause, resume, toggle, next, previous, preset, rotate, reload, handover };

struct ControlRequest {
  ControlVerb verb = ControlVerb::status;
  std::string argument;  // the preset name of `preset`
};

// Far above any real request; a peer sending more is refused.
inline constexpr std::size_t kMaximumControlRequestBytes = 1024;

// The request as sent: "status --json" becomes "status-json", every other verb is itself.
std::string controlRequestText(const ControlRequest& request);
Result<ControlRequest> parseControlRequest(std::string_view text);

struct ControlReply {
  bool ok = true;
  std::string text;  // each line ends in a line feed
};
std::string controlReplyText(const ControlReply& reply);
Result<ControlReply> parseControlReply(std::string_view text);

// A JSON string literal for `text`: quotes, backslashes and control characters escaped.
std::string jsonString(std::string_view text);

}  // namespace quorvex
