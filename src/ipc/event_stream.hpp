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
Result<std::unique_ptr<Conn>> OpenSubscription(const Context& ctx, const std::string& socket,
                                                      std::string_view payload,
                                                      std::chrono::nanoseconds timeout);

// The body of the event stream thread: keeps a subscribed connection, decodes every event into
// `queue` (ordinary events dropped while it is full, shutdown events waiting for room), reconnects
// once a second after any failure, and puts a synthetic shutdown ("endpoint-gone") when the
// socket path has disappeared. Returns after Sway's shutdown event, after the synthetic one, or
// promptly once `stop` is requested, even while blocked in a read.
void StreamEvents(const std::string& socket, EventQueue& queue, std::stop_token stop);

// True only when the path itself (not following a symbolic link) does not exist.
bool endpointGone(const std::string& socket);

}  // namespace quorvex
