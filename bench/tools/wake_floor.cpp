// SPDX-License-Identifier: MIT
// quorvex_wake_floor CYCLES_PER_SECOND SECONDS
// quorvex_wake_floor --preview FRAMES_PER_SECOND SECONDS
//
// What this machine charges for the least a changed frame can cost, with no work in it, so that
// bench/daemon-cpu.sh can set the daemon's figures beside the floor of the machine they were
// taken on. Two shapes are measured one after the other, each for SECONDS, and each prints the
// CPU time of this process (all threads) per second of wall time:
//
//   round_trip  a timer wake-up in a poll() over three descriptors (as the main loop waits), a
//               140-byte request to another process and a sleep until its 37-byte reply;
//   daemon      the wake-ups the daemon cannot avoid: the same, but the peer first sends a
//               779-byte event on a second connection (Sway echoes every title command as a
//               window event), which the same poll watches and which is read, without waiting,
//               right after the reply; and every 750 ms one more timer wake-up that reads a
//               terminal's four /proc files, as the focused terminal's title is recomposed.
//
// With --preview, one shape instead, for scripts/preview-cpu.sh: the wake-ups the preview with
// music cannot avoid. One thread waits in epoll on a periodic timerfd at FRAMES_PER_SECOND, reads
// it and drains, without waiting, a pipe that another process fills the way parec does (11520
// bytes, 60 ms of audio, every 60 ms), as the preview reads the recorder at its ticks. It is
// measured twice: with the wake-ups alone, and with the thread also writing a frame of 3000 bytes
// to a terminal on two ticks of three (about what the preview sends with twenty presets on a
// 120x40 screen and music playing) while another process drains the terminal's other end, as a
// terminal emulator would.

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/read_file.hpp"
#include "common/unique_fd.hpp"

namespace {

using quorvex::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::size_t requestBytes = 140;
constexpr std::size_t replyBytes = 37;
constexpr std::size_t eventBytes = 779;
constexpr auto recomposePeriod = std::chrono::milliseconds(750);

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct SocketPair {
  UniqueFd ours, theirs;
};

SocketPair makeSocketPair() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::exit(1);
  return {UniqueFd(pair[0]), UniqueFd(pair[1])};
}

// The peer: answers every request with a short reply, after an event on the second connection
// when there is one, until the request socket closes.
[[noreturn]] void answerRequests(int requests, int events) {
  std::array<char, 4096> buffer{};
  const std::array<char, replyBytes> reply{};
  const std::array<char, eventBytes> event{};
  while (::recv(requests, buffer.data(), buffer.size(), 0) > 0) {
    if (events >= 0) (void)!::send(events, event.data(), event.size(), MSG_NOSIGNAL);
    (void)!::send(requests, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  ::_exit(0);
}

void armTimer(int timer, Clock::duration after) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(after).count();
  itimerspec due{};
  due.it_value.tv_sec = ns / 1'000'000'000;
  due.it_value.tv_nsec = ns % 1'000'000'000;
  if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) due.it_value.tv_nsec = 1;
  ::timerfd_settime(timer, 0, &due, nullptr);
}

struct figures {
  double msPerSecond;
  double usPerCycle;
  int cycles;
};

figures measure(bool daemonShape, double rate, double seconds) {
  auto requests = makeSocketPair();
  auto events = makeSocketPair();
  const pid_t peer = ::fork();
  if (peer < 0) std::exit(1);
  if (peer == 0) {
    requests.ours.reset();
    events.ours.reset();
    answerRequests(requests.theirs.get(), daemonShape ? events.theirs.get() : -1);
  }
  requests.theirs.reset();
  events.theirs.reset();

  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
  UniqueFd stopRequest(::eventfd(0, EFD_CLOEXEC));
  std::array<char, 65536> eventBuffer{};
  const std::string peerProc = "/proc/" + std::to_string(peer);
  const std::string procFiles[] = {peerProc + "/task/" + std::to_string(peer) + "/children", peerProc + "/cmdline",
                                   peerProc + "/comm", peerProc + "/stat"};

  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  const int cycles = static_cast<int>(rate * seconds);
  const std::array<char, requestBytes> request{};
  std::array<char, 4096> reply{};

  const auto wallStart = Clock::now();
  const double cpuStart = processCpuSeconds();
  auto nextFrame = wallStart + period;
  auto nextRecompose = wallStart + recomposePeriod;
  pollfd wait[3] = {{stopRequest.get(), POLLIN, 0},
                    {timer.get(), POLLIN, 0},
                    {daemonShape ? events.ours.get() : -1, POLLIN, 0}};
  Clock::time_point armedFor{};
  for (int cycle = 0; cycle < cycles;) {
    // As in the daemon, an echo taken between two frames leaves the timer as it is.
    const auto due = daemonShape ? std::min(nextFrame, nextRecompose) : nextFrame;
    if (due != armedFor) {
      armTimer(timer.get(), due - Clock::now());
      armedFor = due;
    }
    ::poll(wait, 3, -1);
    if (wait[2].revents & POLLIN) {  // an echo that came after the reply
      (void)!::recv(events.ours.get(), eventBuffer.data(), eventBuffer.size(), MSG_DONTWAIT);
      continue;
    }
    const auto now = Clock::now();
    if (daemonShape && now >= nextRecompose) {
      for (const auto& path : procFiles) (void)quorvex::readWholeFile(path);
      nextRecompose = now + recomposePeriod;
    }
    if (now < nextFrame) continue;
    nextFrame += period;
    ++cycle;
    (void)!::send(requests.ours.get(), request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    pollfd answer{requests.ours.get(), POLLIN, 0};
    ::poll(&answer, 1, 5000);
    (void)!::recv(requests.ours.get(), reply.data(), reply.size(), MSG_DONTWAIT);
    // The echo has usually arrived with the reply: taken now, it costs no wake-up.
    if (daemonShape) (void)!::recv(events.ours.get(), eventBuffer.data(), eventBuffer.size(), MSG_DONTWAIT);
  }
  const double cpu = processCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();

  requests.ours.reset();
  ::waitpid(peer, nullptr, 0);
  return {cpu * 1e3 / wall, cpu * 1e6 / cycles, cycles};
}

// A terminal whose other end a child process drains until it closes; its output is not
// post-processed, as the preview leaves it. Empty when the system gives no terminal.
struct DrainedTerminal {
  UniqueFd terminal;
  pid_t drain = -1;
};

DrainedTerminal openDrainedTerminal() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return {};
  const char* name = ::ptsname(master.get());
  if (name == nullptr) return {};
  UniqueFd terminal(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal) return {};
  termios mode{};
  if (::tcgetattr(terminal.get(), &mode) == 0) {
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(terminal.get(), TCSANOW, &mode);
  }
  const pid_t drain = ::fork();
  if (drain < 0) return {};
  if (drain == 0) {
    terminal.reset();
    std::array<char, 65536> buffer{};
    while (::read(master.get(), buffer.data(), buffer.size()) > 0) {
    }
    ::_exit(0);
  }
  return {std::move(terminal), drain};
}

// The preview's wake-ups: a frame timer whose ticks drain a pipe fed in bursts; with `frames`, a
// frame written to that terminal on two ticks of three.
double measurePreview(double fps, double seconds, int frames) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) std::exit(1);
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  const pid_t recorder = ::fork();
  if (recorder < 0) std::exit(1);
  if (recorder == 0) {
    readEnd.reset();
    const std::array<char, 11520> burst{};
    auto next = Clock::now();
    while (::write(writeEnd.get(), burst.data(), burst.size()) > 0) {
      next += std::chrono::milliseconds(60);
      std::this_thread::sleep_until(next);
    }
    ::_exit(0);
  }
  writeEnd.reset();
  ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
  (void)::fcntl(readEnd.get(), F_SETPIPE_SZ, 256 * 1024);
  std::vector<char> sound(64 * 1024);

  const auto wallStart = Clock::now();
  const double cpuStart = processCpuSeconds();

  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
  const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(1.0 / fps));
  itimerspec every{};
  every.it_value.tv_nsec = period.count() % 1'000'000'000;
  every.it_value.tv_sec = period.count() / 1'000'000'000;
  every.it_interval = every.it_value;
  ::timerfd_settime(timer.get(), 0, &every, nullptr);
  UniqueFd waiter(::epoll_create1(EPOLL_CLOEXEC));
  epoll_event interest{};
  interest.events = EPOLLIN;
  ::epoll_ctl(waiter.get(), EPOLL_CTL_ADD, timer.get(), &interest);
  // Art-like bytes: a row start, then three-byte glyphs.
  std::string frameBytes;
  while (frameBytes.size() < 3000) frameBytes += frameBytes.size() % 300 == 0 ? "\x1b[5;1H\x1b[K" : "\xe2\x96\x92";
  frameBytes.resize(3000);
  for (int frame = 0; frame < static_cast<int>(fps * seconds);) {
    epoll_event fired{};
    if (::epoll_wait(waiter.get(), &fired, 1, -1) != 1) continue;
    std::uint64_t expirations = 0;
    if (::read(timer.get(), &expirations, sizeof expirations) != sizeof expirations) continue;
    while (::read(readEnd.get(), sound.data(), sound.size()) > 0) {
    }
    ++frame;
    if (frames >= 0 && frame % 3 != 0) (void)!::write(frames, frameBytes.data(), frameBytes.size());
  }

  const double cpu = processCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  readEnd.reset();
  ::kill(recorder, SIGTERM);
  ::waitpid(recorder, nullptr, 0);
  return cpu * 1e3 / wall;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--preview") {
    const double fps = std::atof(argv[2]);
    const double seconds = std::atof(argv[3]);
    if (!(fps > 0) || !(seconds > 0)) {
      std::fprintf(stderr, "quorvex_wake_floor: both numbers must be positive\n");
      return 2;
    }
    const double wakeUps = measurePreview(fps, seconds, -1);
    DrainedTerminal terminal = openDrainedTerminal();
    if (!terminal.terminal) {
      std::printf("shape=preview floor_ms_per_second=%.3f\n", wakeUps);
      return 0;
    }
    const double withFrames = measurePreview(fps, seconds, terminal.terminal.get());
    terminal.terminal.reset();  // the drain reads the end of the terminal and exits
    ::waitpid(terminal.drain, nullptr, 0);
    std::printf("shape=preview floor_ms_per_second=%.3f with_frames_ms_per_second=%.3f\n", wakeUps, withFrames);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CYCLES_PER_SECOND SECONDS | --preview FRAMES_PER_SECOND SECONDS\n", argv[0]);
    return 2;
  }
  const double rate = std::atof(argv[1]);
  const double seconds = std::atof(argv[2]);
  if (!(rate > 0) || !(seconds > 0)) {
    std::fprintf(stderr, "quorvex_wake_floor: both numbers must be positive\n");
    return 2;
  }
  for (const bool daemonShape : {false, true}) {
    const auto result = measure(daemonShape, rate, seconds);
    std::printf("shape=%s floor_ms_per_second=%.3f us_per_cycle=%.1f cycles=%d\n",
                daemonShape ? "daemon" : "round_trip", result.msPerSecond, result.usPerCycle, result.cycles);
  }
  return 0;
}
