// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "ipc/conn.hpp"
#include "ipc/context.hpp"
#include "ipc/event_queue.hpp"

namespace quorvex {

// The exact subscription payload: window, workspace and shutdown events.
inline constexpr std::string_view kSubscriptionPayload = R"(["window","workspace","shutdown"])";
inline constexpr std::chrono::seconds kSubscribeTimeout{5};
inline constexpr std::chrono::seconds kReconnectDelay{1};

// Connects and subscribes within `timeout`: "connect to Sway events: {}",
// "subscribe to Sway events: {}", "sway subscription timeout must be positive".
Result<std::unique_ptr<Conn>> OpenSubscription(const Context& ctx, const std::string& socket, std::string_view payload,
                                               std::chrono::nanoseconds timeout);

// The body of the event stream thread: keeps a subscribed connection, decodes every event into
// `queue` (ordinary events dropped while it is full, shutdown events waiting for room), reconnects
// once a second after any other failure, and puts a synthetic shutdown ("endpoint-gone") when the
// compositor is gone: its socket path has disappeared, or nobody listens behind it any more. Returns after Sway's
// shutdown event, after the synthetic one, or promptly once `stop` is requested, even while blocked in a read.
void StreamEvents(const std::string& socket, EventQueue& queue, std::stop_token stop);

// True only when the path itself (not following a symbolic link) does not exist.
bool endpointGone(const std::string& socket);

// A connection attempt refused (ECONNREFUSED): the socket file exists but nothing listens.
bool connectionRefused(const Error& error);

// The compositor behind `socket` has gone: the path is missing, or a connection to it is refused.
// A crashed Sway (SIGKILL, SIGSEGV) leaves its socket file behind, so the path alone cannot
// tell. Dials once when the path exists; any other failure (a time-out, no permission) is not
// taken for a departure.
bool compositorGone(const std::string& socket, const Context& ctx);

}  // namespace quorvex
