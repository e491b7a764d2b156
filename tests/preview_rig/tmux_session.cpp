// SPDX-License-Identifier: MIT
#include "tmux_session.hpp"

#include <filesystem>
#include <thread>

#include <stdlib.h>

#include "support/sway_rig.hpp"

namespace quorvex::testing {

// Runs a command in a private tmux server and lets a test type keys, resize the window and read
// the screen. The constructor makes a temporary directory that holds the server's home and socket;
// if that fails, the directory stays empty and start() returns false. start() must succeed before
// the other calls have a session to talk to. Each call is a separate tmux process that finds the
// server through the same directory and socket name.
TmuxSession::TmuxSession() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-preview-rig.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  socket_ = "quorvex-preview-" + std::filesystem::path(directory_).filename().string();
  std::filesystem::create_directories(directory_ + "/home");
}

bool TmuxSession::start(int width, int height, const std::vector<std::string>& command) {
  if (directory_.empty()) return false;
  // The inner env is needed because tmux sets TMUX in its panes itself, even when the server was
  // started without it.
  std::vector<std::string> arguments{
      "new-session", "-d", "-x",  std::to_string(width), "-y", std::to_string(height), "--", "env", "-u",
      "SWAYSOCK",    "-u", "TMUX"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  auto result = runProcess(tmux(std::move(arguments)));
  started_ = result.has_value() && result->status == 0;
  return started_;
}

// The server goes first, while the socket needed to reach it still exists. The error_code overload
// keeps a failed removal from throwing out of the destructor.
TmuxSession::~TmuxSession() {
  if (started_) (void)runProcess(tmux({"kill-server"}));
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

// Reading /dev/null as the configuration keeps the user's own tmux settings out of the session.
std::vector<std::string> TmuxSession::tmux(std::vector<std::string> arguments) const {
  // The server inherits this environment: a private HOME and socket directory, no outer tmux.
  std::vector<std::string> argv{
      "env",   "-u", "TMUX",     "HOME=" + directory_ + "/home", "TMUX_TMPDIR=" + directory_, "tmux", "-L",
      socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::string TmuxSession::tmuxOutput(std::vector<std::string> arguments) const {
  auto result = runProcess(tmux(std::move(arguments)));
  return result.has_value() && result->status == 0 ? result->output : std::string();
}

// Trailing blanks are cut but empty rows are kept, so indexes match screen rows: "a  \n\nb\n"
// gives "a", "", "b". A failed capture gives no rows.
std::vector<std::string> TmuxSession::capture() const {
  const std::string text = tmuxOutput({"capture-pane", "-p"});
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(std::move(row));
    start = end + 1;
  }
  return rows;
}

// Captures at least once, and on timeout returns the last screen even though it is not ready, so
// callers must check the result again.
std::vector<std::string> TmuxSession::waitForScreen(const std::function<bool(const std::vector<std::string>&)>& ready,
                                                    std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::vector<std::string> rows = capture();
    if (ready(rows) || std::chrono::steady_clock::now() >= deadline) return rows;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void TmuxSession::sendKeys(const std::string& key) const { (void)tmuxOutput({"send-keys", key}); }

void TmuxSession::resize(int width, int height) const {
  (void)tmuxOutput({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
}

// Gives an empty string when tmux fails, the same as for a format that expands to nothing.
std::string TmuxSession::display(const std::string& format) const {
  std::string value = tmuxOutput({"display-message", "-p", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace quorvex::testing
