// SPDX-License-Identifier: MIT
#include "preview/terminal_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <curses.h>
#include <fmt/format.h>

#include "common/system_calls.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8.hpp"
#include "preview/output_buffer.hpp"
#include "preview/row_updates.hpp"
#include "preview/screen_rows.hpp"
#include "preview/terminal_keys.hpp"

namespace quorvex {

namespace {

// Long enough for an escape sequence to arrive in one piece, short enough that Esc feels instant.
constexpr int kEscapeDelayMilliseconds = 25;

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

Result<UniqueFile> openStream(int fd, const char* mode) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected(Error::fromErrno("duplicate terminal descriptor", errno));
  std::FILE* file = ::fdopen(copy.get(), mode);
  if (file == nullptr) return std::unexpected(Error::fromErrno("open terminal stream", errno));
  copy.release();
  return UniqueFile(file);
}

// curses replaces the dispositions of these signals when a screen is created; they are put back
// when it is deleted, so the process behaves afterwards as it did before the view.
constexpr std::array kCursesSignals{SIGINT, SIGTERM, SIGTSTP, SIGWINCH};

// One curses screen on the given descriptors, in raw mode with keypad decoding, no echo and no
// cursor; ended, deleted and its streams closed on destruction.
class CursesScreen {
 public:
  static Result<std::unique_ptr<CursesScreen>> open(int inputFd, int outputFd) {
    auto output = openStream(outputFd, "w");
    if (!output) return std::unexpected(output.error());
    auto input = openStream(inputFd, "r");
    if (!input) return std::unexpected(input.error());

    auto screen = std::unique_ptr<CursesScreen>(new CursesScreen(std::move(*output), std::move(*input)));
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
    ::typeahead(-1);  // no poll of the input before every frame: keys are read as they come
    sendOutputUnprocessed(outputFd);
    screen->collectFrames();
    return screen;
  }

  // Writes the rows of `rows` that differ from `shown` straight to the terminal, in one write,
  // and records them in `shown`. False, with nothing written, when this terminal cannot be
  // addressed that way; then curses must draw.
  bool writeChangedRows(std::span<const std::string_view> rows, std::vector<std::string>& shown, RowText text) {
    if (!frame_ || !directRowsPossible()) return false;
    bytes_.clear();
    appendChangedRows(rowControls_, rows, shown, bytes_, text);
    if (!bytes_.empty()) {
      (void)writeAll(terminal_.get(), bytes_);
      cursesScreenStale_ = true;
    }
    return true;
  }

  // What curses last drew is no longer what the terminal shows once rows went around it.
  bool cursesScreenStale() const noexcept { return cursesScreenStale_; }

  // Sends what changed on the screen since the last call, as one write.
  void present() {
    cursesScreenStale_ = false;
    ::wnoutrefresh(stdscr);
    ::doupdate();
    std::fflush(output_.get());
    if (!frame_) return;
    const off_t size = ::lseek(frame_.get(), 0, SEEK_CUR);
    char chunk[16384];
    for (off_t offset = 0; offset < size;) {
      const auto wanted = static_cast<std::size_t>(std::min<off_t>(sizeof chunk, size - offset));
      const ssize_t got = ::pread(frame_.get(), chunk, wanted, offset);
      if (got <= 0) break;
      (void)writeAll(terminal_.get(), std::string_view(chunk, static_cast<std::size_t>(got)));
      offset += got;
    }
    ::lseek(frame_.get(), 0, SEEK_SET);  // the next frame overwrites this one
  }

  ~CursesScreen() {
    if (frame_) ::dup3(terminal_.get(), fileno(output_.get()), O_CLOEXEC);  // endwin needs the terminal
    if (screen_ != nullptr) {
      ::endwin();
      ::delscreen(screen_);
    }
    for (std::size_t i = 0; i < kCursesSignals.size(); ++i) {
      ::sigaction(kCursesSignals[i], &savedActions_[i], nullptr);
    }
  }

  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

 private:
  CursesScreen(UniqueFile output, UniqueFile input) : output_(std::move(output)), input_(std::move(input)) {
    for (std::size_t i = 0; i < kCursesSignals.size(); ++i) {
      ::sigaction(kCursesSignals[i], nullptr, &savedActions_[i]);
    }
    // In raw mode ^Z is a key, not a stop; ignoring the signal keeps curses from trading its
    // handler in and out around every frame.
    ::signal(SIGTSTP, SIG_IGN);
  }

  // Where the terminal's output processing would change no byte (no newline, carriage-return or
  // case translation, no tab expansion; curses has turned newline translation off), it only makes
  // the kernel inspect every byte of every frame on its way out: it is switched off. curses keeps
  // that as its program mode, and endwin puts the mode the user had back.
  static void sendOutputUnprocessed(int outputFd) {
    termios mode{};
    if (::tcgetattr(outputFd, &mode) != 0 || (mode.c_oflag & OPOST) == 0) return;
    const tcflag_t translating = ONLCR | OCRNL | ONOCR | ONLRET | OLCUC;
    if ((mode.c_oflag & translating) != 0 || (mode.c_oflag & TABDLY) == XTABS) return;
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (::tcsetattr(outputFd, TCSADRAIN, &mode) == 0) ::def_prog_mode();
  }

  // curses flushes its output at every cursor jump, which makes a frame of scattered changes
  // dozens of tiny writes, each a system call here and a wake-up of the terminal there. So from
  // here on curses' own descriptor is a memory file that collects the frame, and present() sends
  // it to the terminal whole. Everything that needs the terminal itself (modes, size) happened
  // in the set-up or is done by the program loop on its own descriptors.
  void collectFrames() {
    terminal_.reset(::fcntl(fileno(output_.get()), F_DUPFD_CLOEXEC, 0));
    UniqueFd frame(::memfd_create("quorvex-preview-frame", MFD_CLOEXEC));
    if (!terminal_ || !frame || ::dup3(frame.get(), fileno(output_.get()), O_CLOEXEC) < 0) return;
    frame_ = std::move(frame);
  }

  // The controls for the current number of rows, from the terminal's description; none (and
  // curses draws everything) when it lacks cursor addressing or line erasing, or asks for
  // delays that only curses knows how to pad.
  bool directRowsPossible() {
    if (rowControls_.rowStarts.size() == static_cast<std::size_t>(LINES) && LINES > 0) return true;
    rowControls_ = {};
    const char* cursorAddress = ::tigetstr("cup");
    const char* eraseLine = ::tigetstr("el");
    const auto usable = [](const char* capability) {
      return capability != nullptr && capability != reinterpret_cast<const char*>(-1) &&
             std::string_view(capability).find("$<") == std::string_view::npos;
    };
    if (!usable(cursorAddress) || !usable(eraseLine)) return false;
    rowControls_.eraseLine = eraseLine;
    for (int y = 0; y < LINES; ++y) {
      const char* start = ::tiparm(cursorAddress, y, 0);
      if (start == nullptr) {
        rowControls_ = {};
        return false;
      }
      rowControls_.rowStarts.emplace_back(start);
    }
    return LINES > 0;
  }

  UniqueFile output_;
  UniqueFile input_;
  UniqueFd terminal_;  // the terminal, kept apart from the descriptor curses writes to
  UniqueFd frame_;     // the frame being collected
  SCREEN* screen_ = nullptr;
  TerminalRowControls rowControls_;
  std::string bytes_;  // the rows of one frame, reused from frame to frame
  bool cursesScreenStale_ = false;
  std::array<struct sigaction, kCursesSignals.size()> savedActions_{};
};

// Brings the screen to `rows`. The rows that changed go straight to the terminal, each erased
// and written whole: curses would hop over every unchanged run of cells inside a row, and keep a
// copy of every cell, for art that changes nearly everywhere on every frame. curses draws only
// what that cannot: the first screen (it also carries the terminal's set-up), a repaint after a
// resize, and everything on a terminal without the two controls needed.
void drawRows(CursesScreen& screen, std::span<const std::string_view> rows, RowText text,
              std::vector<std::string>& shown, std::wstring& wide, bool repaintEverything) {
  if (!repaintEverything && !shown.empty() && screen.writeChangedRows(rows, shown, text)) return;
  // After rows went around it, curses' copy of the screen is stale: it repaints it whole.
  repaintEverything = repaintEverything || screen.cursesScreenStale();
  shown.resize(static_cast<std::size_t>(LINES));
  for (int y = 0; y < LINES; ++y) {
    const auto index = static_cast<std::size_t>(y);
    const std::string_view row = index < rows.size() ? rows[index] : std::string_view();
    if (!repaintEverything && row == shown[index]) continue;
    ::wmove(stdscr, y, 0);
    ::wclrtoeol(stdscr);
    // Decoded here rather than by curses through the C library's converter: cheaper, and an
    // invalid byte shows as U+FFFD exactly as it is counted everywhere else. The buffer is
    // reused from row to row and frame to frame.
    wide.clear();
    for (std::size_t pos = 0; pos < row.size();) wide.push_back(static_cast<wchar_t>(decodeUtf8At(row, pos)));
    ::waddnwstr(stdscr, wide.c_str(), static_cast<int>(wide.size()));
    if (!repaintEverything) ::wredrawln(stdscr, y, 1);
    shown[index].assign(row);
  }
  if (repaintEverything) ::clearok(curscr, TRUE);
  screen.present();
}

class ProgramLoop {
  enum : std::uint32_t { kInput, kSignals, kTimer };

 public:
  ProgramLoop(CursesScreen& screen, PreviewModel& model, int inputFd, int outputFd, int signalFd, UniqueFd timer,
              std::function<void()> beforeTick)
      : screen_(screen),
        model_(model),
        inputFd_(inputFd),
        outputFd_(outputFd),
        signalFd_(signalFd),
        timer_(std::move(timer)),
        beforeTick_(std::move(beforeTick)) {}

  Status run() {
    if (auto armed = apply(model_.Init()); !armed) return armed;
    redraw();
    if (auto sized = deliver(PreviewWindowSizeMsg{COLS, LINES}); !sized) return sized;
    redraw();

    // One epoll set for the whole view: 25 wake-ups a second then cost the kernel no look at
    // descriptors that did not fire.
    UniqueFd waiter(::epoll_create1(EPOLL_CLOEXEC));
    if (!waiter) return std::unexpected(Error::fromErrno("create terminal wait set", errno));
    for (const auto& [fd, source] :
         {std::pair{inputFd_, kInput}, std::pair{signalFd_, kSignals}, std::pair{timer_.get(), kTimer}}) {
      epoll_event interest{};
      interest.events = EPOLLIN;
      interest.data.u32 = source;
      if (::epoll_ctl(waiter.get(), EPOLL_CTL_ADD, fd, &interest) < 0) {
        return std::unexpected(Error::fromErrno("watch terminal descriptors", errno));
      }
    }

    while (!quit_) {
      std::array<epoll_event, 3> events{};
      const int ready = retryOnInterrupt(
          [&] { return ::epoll_wait(waiter.get(), events.data(), static_cast<int>(events.size()), -1); });
      if (ready < 0) return std::unexpected(Error::fromErrno("wait for terminal input", errno));
      std::array<std::uint32_t, 3> fired{};
      for (int i = 0; i < ready; ++i)
        fired[events[static_cast<std::size_t>(i)].data.u32] = events[static_cast<std::size_t>(i)].events;

      if (fired[kSignals] & EPOLLIN) {
        if (auto handled = readSignals(); !handled) return handled;
      }
      if (!quit_ && (fired[kTimer] & EPOLLIN)) {
        if (auto ticked = readTimer(); !ticked) return ticked;
      }
      // A hung-up terminal stays readable forever without giving a key: check that first.
      if (!quit_ && (fired[kInput] & (EPOLLHUP | EPOLLERR))) return fail("terminal input closed");
      if (!quit_ && (fired[kInput] & EPOLLIN)) {
        if (auto read = readKeys(); !read) return read;
      }
      if (!quit_) redraw();
    }
    return {};
  }

 private:
  Status deliver(const PreviewMessage& message) { return apply(model_.Update(message)); }

  Status apply(const PreviewCommand& command) {
    switch (command.kind) {
      case PreviewCommand::Kind::none:
        return {};
      case PreviewCommand::Kind::quit:
        quit_ = true;
        return {};
      case PreviewCommand::Kind::tick: {
        tickRequested_ = true;
        // Every tick asks for the next one after the same period: a periodic timer serves the
        // whole chain and saves re-arming it on every frame.
        const auto period = std::max<std::int64_t>(command.delay.count(), 1);  // 0 would disarm
        if (period == timerPeriod_) return {};
        return armTimer(period);
      }
    }
    return {};
  }

  Status readSignals() {
    signalfd_siginfo info;
    while (true) {
      const ssize_t got = retryOnInterrupt([&] { return ::read(signalFd_, &info, sizeof info); });
      if (got != static_cast<ssize_t>(sizeof info)) return {};
      if (info.ssi_signo != SIGWINCH) {
        quit_ = true;
        return {};
      }
      winsize size{};
      if (::ioctl(outputFd_, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) continue;
      ::resize_term(size.ws_row, size.ws_col);
      repaintEverything_ = true;
      if (auto sized = deliver(PreviewWindowSizeMsg{size.ws_col, size.ws_row}); !sized) return sized;
    }
  }

  Status armTimer(std::int64_t period) {
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(period / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(period % 1'000'000'000);
    when.it_interval = when.it_value;
    if (::timerfd_settime(timer_.get(), 0, &when, nullptr) < 0) {
      return std::unexpected(Error::fromErrno("arm frame timer", errno));
    }
    timerPeriod_ = period;
    return {};
  }

  Status readTimer() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(timer_.get(), &expirations, sizeof expirations);
    if (got != static_cast<ssize_t>(sizeof expirations)) return {};  // spurious wake-up
    // Frames missed while the process was held up are dropped, as a late one-shot timer would.
    if (!tickRequested_) return armTimer(0);
    tickRequested_ = false;
    if (beforeTick_) beforeTick_();
    return deliver(PreviewTickMsg{std::chrono::steady_clock::now()});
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
    if (drawnRevision_ == model_.viewRevision() && !repaintEverything_) return;
    drawnRevision_ = model_.viewRevision();
    // A ready view's rows are cut to the width already; only a message (too small a terminal,
    // or no size yet) may need wrapping, so measuring every row of every frame again is skipped.
    // They are read in place rather than joined into one screen and split again.
    const bool fitted = model_.layout().width == COLS && model_.ViewRows(rowViews_);
    if (fitted) {
      // The model's laid-out rows are display-ready (PreviewModel::View): they go out as they are.
      if (rowViews_.size() > static_cast<std::size_t>(std::max(LINES, 0)))
        rowViews_.resize(static_cast<std::size_t>(std::max(LINES, 0)));
      drawRows(screen_, rowViews_, RowText::displayReady, shownRows_, wideRow_, repaintEverything_);
    } else {
      const std::vector<std::string> rows = screenRows(model_.View(), COLS, LINES);
      rowViews_.assign(rows.begin(), rows.end());
      drawRows(screen_, rowViews_, RowText::untrusted, shownRows_, wideRow_, repaintEverything_);
    }
    repaintEverything_ = false;
  }

  CursesScreen& screen_;
  PreviewModel& model_;
  int inputFd_;
  int outputFd_;
  int signalFd_;
  UniqueFd timer_;
  std::int64_t timerPeriod_ = 0;  // 0: disarmed
  bool tickRequested_ = false;
  std::function<void()> beforeTick_;
  bool quit_ = false;
  bool repaintEverything_ = false;
  std::optional<std::uint64_t> drawnRevision_;
  std::vector<std::string> shownRows_;
  std::vector<std::string_view> rowViews_;
  std::wstring wideRow_;
};

}  // namespace

Status runTerminalProgram(PreviewModel& model, int inputFd, int outputFd, int signalFd,
                          std::function<void()> beforeTick) {
  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!timer) return std::unexpected(Error::fromErrno("create frame timer", errno));

  auto screen = CursesScreen::open(inputFd, outputFd);
  if (!screen) return std::unexpected(screen.error());
  return ProgramLoop(**screen, model, inputFd, outputFd, signalFd, std::move(timer), std::move(beforeTick)).run();
}

}  // namespace quorvex
