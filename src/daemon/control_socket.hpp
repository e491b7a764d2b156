// SPDX-License-Identifier: MIT
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// "quorvex.sock" beside the instance lock: in XDG_RUNTIME_DIR, else in $TMPDIR/quorvex-<uid> (or
// /tmp/quorvex-<uid>). The directory must be owned by the user with no group or other access, and
// is not followed when it is a symbolic link. `create` makes the private fallback directory when
// it is missing (the daemon does; a client has no daemon to find there).
Result<std::string> controlSocketPath(bool create);

// The daemon's end: a listening socket served from the main loop's poll. Every connection
// carries one request of at most kMaximumControlRequestBytes, which must arrive within
// kControlRequestDeadline; its peer must be of this user. The answer is written without
// waiting and the connection closed, so no peer, slow or hostile, can hold the loop.
class ControlServer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kControlRequestDeadline{1000};
  // Connections read at once; more wait in the listen queue.
  static constexpr std::size_t kMaximumPending = 8;

  // Binds `path`, replacing a socket file left there by a daemon that is gone (the caller holds
  // the instance lock).
  static Result<std::unique_ptr<ControlServer>> listen(std::string path);
  ~ControlServer();  // stops listening and removes the socket file
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // The descriptors to wait on (POLLIN), and when the oldest unfinished request runs out of time.
  void appendPollFds(std::vector<pollfd>& fds) const;
  std::optional<Clock::time_point> dueAt() const;

  // Accepts what waits, reads what has arrived, answers every whole request through `handle`
  // and drops the requests whose time is up. Never waits.
  using Handler = std::function<std::string(std::string_view request)>;
  void serve(const Handler& handle);

  // Stops listening and removes the socket file now, so that a successor may bind its own.
  void close();

 private:
  struct Pending {
    UniqueFd connection;
    std::string received;
    Clock::time_point deadline;
  };
  ControlServer(std::string path, UniqueFd listener);
  void acceptWaiting();
  // True when the connection is finished with (answered, refused or gone).
  bool readAndAnswer(Pending& pending, const Handler& handle);

  std::string path_;
  UniqueFd listener_;
  std::vector<Pending> pending_;
};

// The client's end: sends `request` to the daemon at `path` and returns its whole answer. A
// daemon that is not there gives an error of kind `notFound`.
Result<std::string> requestControl(const std::string& path, std::string_view request,
                                   std::chrono::milliseconds timeout);

}  // namespace quorvex
