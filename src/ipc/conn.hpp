// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/unique_fd.hpp"
#include "ipc/context.hpp"
#include "ipc/protocol.hpp"

namespace quorvex {

// One connection to Sway's IPC socket. It carries one exchange at a time and belongs to one
// thread; the only thing another thread does to it is interrupt a blocked exchange, which a
// stop request does by shutting the socket down. Only the owner closes the descriptor, so its
// number cannot be reused under a blocked call. After a failed exchange the stream position is
// unknown: close the Conn and dial a new one.
class Conn {
 public:
  // Connects to the UNIX socket at `path`; the context bounds the connect only. A connect error
  // is the platform's ("dial unix PATH: connect: No such file or directory").
  static Result<std::unique_ptr<Conn>> Dial(const Context& ctx, const std::string& path);

  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Shuts the socket down and closes it. Safe to repeat; later exchanges fail with
  // "sway ipc connection is closed".
  Status Close();
  bool closed() const;

  // One request and its reply, or one unsolicited message, waiting as long as it takes.
  Result<Message> Request(MessageType type, std::string_view payload);
  Result<Message> Read();

  // The same, giving up when the context ends: the Conn is then closed and the error is
  // "sway ipc request canceled: {}" / "sway ipc read canceled: {}" wrapping the context's error
  // (kind canceled or deadlineExceeded).
  Result<Message> Request(const Context& ctx, MessageType type, std::string_view payload);
  Result<Message> Read(const Context& ctx);

  // The next message if it has already arrived, nothing if not; never waits. For a loop that
  // polls the descriptor itself and reads only what is there.
  Result<std::optional<Message>> ReadReady();

  // A message (or a framing error) already read from the socket and waiting to be taken: the
  // socket itself may then have nothing more to wake a poll() with.
  bool buffered() const noexcept { return decoder_.ready(); }

  // The socket, for a poll() of the owner's; -1 once closed.
  int fd() const { return current(); }

  // Called from any thread: makes a blocked exchange return at once. Does not close.
  void interrupt();

 private:
  explicit Conn(UniqueFd socket);
  Result<Message> exchange(const Context& ctx, bool write, MessageType type, std::string_view payload);
  Status writeMessage(const Context& ctx, MessageType type, std::string_view payload);
  Result<Message> readMessage(const Context& ctx, bool replyPending);
  int current() const;

  mutable std::mutex mu_;  // guards socket_ only, never a whole exchange
  UniqueFd socket_;
  FrameDecoder decoder_;
};

}  // namespace quorvex
