// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "ipc/protocol.hpp"

namespace quorvex {

// Judges a RUN_COMMAND reply. A reply of the wrong type, not decodable as a list of results, or
// empty is kind commandResponseInvalid ("invalid sway command response leaves outcome unknown:
// <cause>"). The first failed entry gives a plain error with its "error" text (or "unknown sway
// command error"): Sway refused the command.
Status CheckRunCommandResponse(MessageType type, std::string_view payload);

// Sway's refusal of a command whose criteria matched nothing ("No matching node."): the window
// it was meant for has gone.
bool commandMatchedNoNode(const Error& error) noexcept;

// Judges a SUBSCRIBE reply: "unexpected sway subscribe response type {}",
// "decode sway subscribe response: {}", "sway rejected event subscription".
Status CheckSubscribeResponse(MessageType type, std::string_view payload);

}  // namespace quorvex
