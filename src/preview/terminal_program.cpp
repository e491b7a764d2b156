#include "preview/terminal_program.hpp"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "common/unique_fd.hpp"
#include "preview/screen_rows.hpp"
#include "preview/terminal_keys.hpp"

namespace quorvex {

namespace {

// Long enough for an escape sequence to arrive in one piece, short enough that Esc feels instant.
constexpr int kEscapeDelayMilliseconds = 25;

struct fileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using uniqueFile = std::unique_ptr<std::FILE, fileCloser>;

Result<uniqueFile> openStream(int fd, const char* mode) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected(Error::fromErrno("duplicate terminal descriptor", errno));
  std::FILE* file = ::fdopen(copy.get(), mode);
  if (file == nullptr) return std::unexpected(Error::fromErrno("open terminal stream", errno));
  copy.release();
  return uniqueFile(file);
}

// curses replaces the dispositions of these signals when a screen is created; they are put back
// when it is deleted, so the process behaves afterwards as it did before the view.
constexpr std::array kCursesSignals{SIGINT, SIGTERM, SIGTSTP, SIGWINCH};

// One curses screen on the given descriptors, in raw mode with keypad decoding, no echo and no
// cursor; ended, deleted and its streams closed on destruction.
class cursesScreen {
 public:
  static Result<std::unique_ptr<cursesScreen>> open(int inputFd, int outputFd) {
    auto output = openStream(outputFd, "w");
    if (!output) return std::unexpected(output.error());
    auto input = openStream(inputFd, "r");
    if (!input) return std::unexpected(input.error());

    auto screen = std::unique_ptr<cursesScreen>(new cursesScreen(std::move(*output), std::move(*input)));
    screen->screen_ = ::newterm(nullptr, screen->output_.get(), screen->input_.get());
    if (screen->screen_ == nullptr) {
      const char* term = std::getenv("TERM");
      return fail(fmt::format("unknown terminal type \"{}\"", term != nullptr ? term : ""));
    }
    ::set_term(screen->screen_);
    ::raw();
    ::noecho();
    ::nonl();
    ::keypad(stdscr, TRUE);
    ::nodelay(stdscr, TRUE);
    ::leaveok(stdscr, TRUE);
    ::curs_set(0);
    ::set_escdelay(kEscapeDelayMilliseconds);
    return screen;
  }

  ~cursesScreen() {
    if (screen_ != nullptr) {
      ::endwin();
      ::delscreen(screen_);
    }
    for (std::size_t i = 0; i < kCursesSignals.size(); ++i) {
      ::sigaction(kCursesSignals[i], &savedActions_[i], nullptr);
    }
  }

  cursesScreen(const cursesScreen&) = delete;
  cursesScreen& operator=(const cursesScreen&) = delete;

 private:
  cursesScreen(uniqueFile output, uniqueFile input) : output_(std::move(output)), input_(std::move(input)) {
    for (std::size_t i = 0; i < kCursesSignals.size(); ++i) {
      ::sigaction(kCursesSignals[i], nullptr, &savedActions_[i]);
    }
  }

  uniqueFile output_;
  uniqueFile input_;
  SCREEN* screen_ = nullptr;
  std::array<struct sigaction, kCursesSignals.size()> savedActions_{};
};

void drawView(const std::string& view, bool repaintEverything) {
  const std::vector<std::string> rows = screenRows(view, COLS, LINES);
  for (int y = 0; y < LINES; ++y) {
    ::wmove(stdscr, y, 0);
    ::wclrtoeol(stdscr);
    if (static_cast<std::size_t>(y) < rows.size()) ::waddstr(stdscr, rows[static_cast<std::size_t>(y)].c_str());
  }
  if (repaintEverything) ::clearok(curscr, TRUE);
  ::wnoutrefresh(stdscr);
  ::doupdate();
}

class programLoop {
 public:
  programLoop(previewModel& model, int inputFd, int outputFd, int signalFd, UniqueFd timer)
      : model_(model), inputFd_(inputFd), outputFd_(outputFd), signalFd_(signalFd), timer_(std::move(timer)) {}

  Status run() {
    if (auto armed = apply(model_.Init()); !armed) return armed;
    redraw();
    if (auto sized = deliver(previewWindowSizeMsg{COLS, LINES}); !sized) return sized;
    redraw();

    std::array<pollfd, 3> fds{pollfd{inputFd_, POLLIN, 0}, pollfd{signalFd_, POLLIN, 0},
                              pollfd{timer_.get(), POLLIN, 0}};
    while (!quit_) {
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(Error::fromErrno("wait for terminal input", errno));
      }
      if (fds[1].revents & POLLIN) {
        if (auto handled = readSignals(); !handled) return handled;
      }
      if (!quit_ && (fds[2].revents & POLLIN)) {
        if (auto ticked = readTimer(); !ticked) return ticked;
      }
      // A hung-up terminal stays readable forever without giving a key: check that first.
      if (!quit_ && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return fail("terminal input closed");
      if (!quit_ && (fds[0].revents & POLLIN)) {
        if (auto read = readKeys(); !read) return read;
      }
      if (!quit_) redraw();
    }
    return {};
  }

 private:
  Status deliver(const previewMessage& message) { return apply(model_.Update(message)); }

  Status apply(const previewCommand& command) {
    switch (command.kind) {
      case previewCommand::Kind::none: return {};
      case previewCommand::Kind::quit: quit_ = true; return {};
      case previewCommand::Kind::tick: {
        // A zero interval would disarm the timer instead of firing at once.
        const auto delay = std::max<std::int64_t>(command.delay.count(), 1);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(delay / 1'000'000'000);
        when.it_value.tv_nsec = static_cast<long>(delay % 1'000'000'000);
        if (::timerfd_settime(timer_.get(), 0, &when, nullptr) < 0) {
          return std::unexpected(Error::fromErrno("arm frame timer", errno));
        }
        return {};
      }
    }
    return {};
  }

  Status readSignals() {
    signalfd_siginfo info;
    while (true) {
      const ssize_t got = ::read(signalFd_, &info, sizeof info);
      if (got < 0 && errno == EINTR) continue;
      if (got != static_cast<ssize_t>(sizeof info)) return {};
      if (info.ssi_signo != SIGWINCH) {
        quit_ = true;
        return {};
      }
      winsize size{};
      if (::ioctl(outputFd_, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) continue;
      ::resize_term(size.ws_row, size.ws_col);
      repaintEverything_ = true;
      if (auto sized = deliver(previewWindowSizeMsg{size.ws_col, size.ws_row}); !sized) return sized;
    }
  }

  Status readTimer() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(timer_.get(), &expirations, sizeof expirations);
    if (got != static_cast<ssize_t>(sizeof expirations)) return {};  // spurious wake-up
    return deliver(previewTickMsg{std::chrono::steady_clock::now()});
  }

  Status readKeys() {
    wint_t character = 0;
    while (!quit_) {
      const int status = ::wget_wch(stdscr, &character);
      if (status == ERR) return {};
      if (status == KEY_CODE_YES) {
        if (character == KEY_RESIZE) continue;  // resizes come from the signal descriptor
        if (auto handled = deliver(keyForFunctionKey(static_cast<int>(character))); !handled) return handled;
      } else if (auto handled = deliver(keyForCharacter(static_cast<char32_t>(character))); !handled) {
        return handled;
      }
    }
    return {};
  }

  void redraw() {
    std::string view = model_.View();
    if (view == drawnView_ && !repaintEverything_) return;
    drawView(view, repaintEverything_);
    drawnView_ = std::move(view);
    repaintEverything_ = false;
  }

  previewModel& model_;
  int inputFd_;
  int outputFd_;
  int signalFd_;
  UniqueFd timer_;
  bool quit_ = false;
  bool repaintEverything_ = false;
  std::string drawnView_;
};

}  // namespace

Status runTerminalProgram(previewModel& model, int inputFd, int outputFd, int signalFd) {
  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!timer) return std::unexpected(Error::fromErrno("create frame timer", errno));

  auto screen = cursesScreen::open(inputFd, outputFd);
  if (!screen) return std::unexpected(screen.error());
  return programLoop(model, inputFd, outputFd, signalFd, std::move(timer)).run();
}

}  // namespace quorvex
