// SPDX-License-Identifier: MIT
#include "ipc/event_stream.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "ipc/client.hpp"

namespace quorvex {
namespace {

// Sleeps for `duration` unless the stop comes first; true when it did.
bool waitForDone(std::stop_token stop, std::chrono::nanoseconds duration) {
  std::mutex mu;
  std::condition_variable_any wake;
  std::unique_lock lock(mu);
  return wake.wait_for(lock, stop, duration, [] { return false; }) || stop.stop_requested();
}

enum class ReadOutcome { reconnect, ended };

// Reads events from a subscribed connection until it breaks or the stream is over.
ReadOutcome readEvents(Conn& conn, const std::string& socket, EventQueue& queue, const Context& ctx) {
  for (;;) {
    auto message = conn.Read(ctx);
    if (!message) {
      (void)conn.Close();
      if (ctx.ended()) return ReadOutcome::ended;
      // Asked at once: a crashed Sway is noticed here, not a reconnect delay later.
      if (compositorGone(socket, ctx)) {
        queue.pushWaiting(endpointGoneEvent(), ctx.stop);
        return ReadOutcome::ended;
      }
      return ReadOutcome::reconnect;
    }
    auto event = DecodeEvent(message->type, message->payload);
    if (!event) {
      // A connection that sends what we cannot read is treated as broken and replaced.
      (void)conn.Close();
      return ReadOutcome::reconnect;
    }
    if (event->Type == "shutdown") {
      queue.pushWaiting(std::move(*event), ctx.stop);
      (void)conn.Close();
      return ReadOutcome::ended;
    }
    queue.tryPush(std::move(*event));
  }
}

}  // namespace

bool endpointGone(const std::string& socket) {
  struct stat info {};
  return ::lstat(socket.c_str(), &info) != 0 && errno == ENOENT;
}

bool connectionRefused(const Error& error) { return error.errnum() == ECONNREFUSED; }

bool compositorGone(const std::string& socket, const Context& ctx) {
  if (endpointGone(socket)) return true;
  auto probe = Conn::Dial(ctx.withTimeout(kSubscribeTimeout), socket);
  if (probe) {
    (void)(*probe)->Close();
    return false;
  }
  return connectionRefused(probe.error()) || endpointGone(socket);
}

Result<std::unique_ptr<Conn>> OpenSubscription(const Context& ctx, const std::string& socket, std::string_view payload,
                                               std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return fail("sway subscription timeout must be positive");
  const Context bounded = ctx.withTimeout(timeout);
  auto conn = Conn::Dial(bounded, socket);
  if (!conn) return std::unexpected(Error::wrap("connect to Sway events", std::move(conn).error()));
  auto reply = (*conn)->Request(bounded, message_type::subscribe, payload);
  Status accepted =
      reply ? CheckSubscribeResponse(reply->type, reply->payload) : Status(std::unexpected(std::move(reply).error()));
  if (!accepted) {
    (void)(*conn)->Close();
    return std::unexpected(Error::wrap("subscribe to Sway events", std::move(accepted).error()));
  }
  return conn;
}

void StreamEvents(const std::string& socket, EventQueue& queue, std::stop_token stop) {
  // The stop token is the stream's context: it cancels a blocked read through the Conn's stop
  // callback, so no watcher thread is needed.
  const Context ctx{stop, std::nullopt};
  while (!stop.stop_requested()) {
    auto conn = OpenSubscription(ctx, socket, kSubscriptionPayload, kSubscribeTimeout);
    if (!conn) {
      if (ctx.ended()) return;
      if (connectionRefused(conn.error()) || endpointGone(socket)) {
        queue.pushWaiting(endpointGoneEvent(), stop);
        return;
      }
    } else if (readEvents(**conn, socket, queue, ctx) == ReadOutcome::ended) {
      return;
    }
    if (waitForDone(stop, kReconnectDelay)) return;
  }
}

}  // namespace quorvex
