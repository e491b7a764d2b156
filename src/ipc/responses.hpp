// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "ipc/protocol.hpp"

namespace quorvex {

// Judges a RUN_COMMAND reply. A reply of the wrong type, not decodable as a list of results, or
// empty is kind commandResponseInvalid ("invalid sway command response leaves outcome unknown:
// <cause>"). The first failed entry gives a plain error with its "error" text (or "unknown sway
// command error"): Sway refused the command.
Status CheckRunCommandResponse(MessageType type, std::string_view payload);

// Judges the reply to `count` commands sent as one RUN_COMMAND (separated by ";"): one status per
// command, in order. A reply that is not a list of results fails as a whole, as above. Sway stops
// at a command it cannot parse: those after it get "sway ran no command after an invalid one".
Result<std::vector<Status>> CheckRunCommandResponses(MessageType type, std::string_view payload, std::size_t count);

// Sway's refusal of a command whose criteria matched nothing ("No matching node."): the window
// it was meant for has gone.
bool commandMatchedNoNode(const Error& error) noexcept;

// Judges a SUBSCRIBE reply: "unexpected sway subscribe response type {}",
// "decode sway subscribe response: {}", "sway rejected event subscription".
Status CheckSubscribeResponse(MessageType type, std::string_view payload);

}  // namespace quorvex
