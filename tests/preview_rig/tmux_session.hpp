// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorvex::testing {

// A detached tmux session on a server of its own (its own socket, temporary directory and HOME),
// running one command in a pane of the given size; the server is killed and the directory
// removed on destruction.
class TmuxSession {
 public:
  // Creates the temporary directory; the command may keep its files there.
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Runs `command` with SWAYSOCK and TMUX unset and HOME in the temporary directory; false when
  // tmux could not start it.
  bool start(int width, int height, const std::vector<std::string>& command);

  const std::string& directory() const noexcept { return directory_; }

  // The pane's visible rows, trailing spaces removed.
  std::vector<std::string> capture() const;
  // Captures until `ready` holds for one (at most `timeout`); returns the last capture.
  std::vector<std::string> waitForScreen(const std::function<bool(const std::vector<std::string>&)>& ready,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void sendKeys(const std::string& key) const;
  void resize(int width, int height) const;
  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string display(const std::string& format) const;

 private:
  std::vector<std::string> tmux(std::vector<std::string> arguments) const;
  std::string tmuxOutput(std::vector<std::string> arguments) const;

  std::string directory_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace quorvex::testing
