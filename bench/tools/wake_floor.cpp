// SPDX-License-Identifier: MIT
// quorvex_wake_floor CYCLES_PER_SECOND SECONDS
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
//               window event), which a thread of its own reads and hands over through an
//               eventfd that the main poll then takes; and every 750 ms one more timer wake-up
//               that reads a terminal's four /proc files, as the focused terminal's title is
//               recomposed.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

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
  UniqueFd handedOver(::eventfd(0, EFD_CLOEXEC)), stopRequest(::eventfd(0, EFD_CLOEXEC));
  std::jthread eventReader;
  if (daemonShape) {
    eventReader = std::jthread([&events, &handedOver] {
      std::array<char, 65536> buffer{};
      const std::uint64_t one = 1;
      while (::recv(events.ours.get(), buffer.data(), buffer.size(), 0) > 0) {
        (void)!::write(handedOver.get(), &one, sizeof one);
      }
    });
  }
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
  pollfd wait[3] = {{stopRequest.get(), POLLIN, 0}, {timer.get(), POLLIN, 0}, {handedOver.get(), POLLIN, 0}};
  Clock::time_point armedFor{};
  for (int cycle = 0; cycle < cycles;) {
    // As in the daemon, an echo taken between two frames leaves the timer as it is.
    const auto due = daemonShape ? std::min(nextFrame, nextRecompose) : nextFrame;
    if (due != armedFor) {
      armTimer(timer.get(), due - Clock::now());
      armedFor = due;
    }
    ::poll(wait, 3, -1);
    if (wait[2].revents & POLLIN) {
      std::uint64_t count = 0;
      (void)!::read(handedOver.get(), &count, sizeof count);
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
  }
  const double cpu = processCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();

  ::shutdown(events.ours.get(), SHUT_RDWR);
  if (eventReader.joinable()) eventReader.join();
  requests.ours.reset();
  ::waitpid(peer, nullptr, 0);
  return {cpu * 1e3 / wall, cpu * 1e6 / cycles, cycles};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CYCLES_PER_SECOND SECONDS\n", argv[0]);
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
