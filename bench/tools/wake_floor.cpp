// quorvex_wake_floor CYCLES_PER_SECOND SECONDS
//
// What this machine charges for the least a changed frame can cost, with no work in it: a timer
// wake-up in a poll() over three descriptors (as the main loop waits), a 140-byte request to
// another process and a sleep until its 37-byte reply. Prints the CPU time of this process per
// second of wall time, so bench/daemon-cpu.sh can set the daemon's figures beside the floor of
// the machine they were taken on.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/unique_fd.hpp"

namespace {

using quorvex::UniqueFd;

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The peer: answers every request with a short reply until the socket closes.
[[noreturn]] void echoReplies(int socket) {
  std::array<char, 4096> buffer{};
  const std::array<char, 37> reply{};
  while (::recv(socket, buffer.data(), buffer.size(), 0) > 0) {
    (void)!::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  ::_exit(0);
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
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  UniqueFd ours(pair[0]), theirs(pair[1]);
  const pid_t peer = ::fork();
  if (peer < 0) return 1;
  if (peer == 0) {
    ours.reset();
    echoReplies(theirs.get());
  }
  theirs.reset();

  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
  UniqueFd idleA(::eventfd(0, EFD_CLOEXEC)), idleB(::eventfd(0, EFD_CLOEXEC));
  const long periodNs = static_cast<long>(1e9 / rate);
  const int cycles = static_cast<int>(rate * seconds);
  const std::array<char, 140> request{};
  std::array<char, 4096> reply{};

  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = processCpuSeconds();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    itimerspec due{};
    due.it_value.tv_sec = periodNs / 1'000'000'000;
    due.it_value.tv_nsec = periodNs % 1'000'000'000;
    ::timerfd_settime(timer.get(), 0, &due, nullptr);
    pollfd wait[3] = {{idleA.get(), POLLIN, 0}, {timer.get(), POLLIN, 0}, {idleB.get(), POLLIN, 0}};
    ::poll(wait, 3, -1);
    (void)!::send(ours.get(), request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    pollfd answer{ours.get(), POLLIN, 0};
    ::poll(&answer, 1, 5000);
    (void)!::recv(ours.get(), reply.data(), reply.size(), MSG_DONTWAIT);
  }
  const double cpu = processCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  ours.reset();
  ::waitpid(peer, nullptr, 0);
  std::printf("floor_ms_per_second=%.3f us_per_cycle=%.1f cycles=%d\n", cpu * 1e3 / wall, cpu * 1e6 / cycles, cycles);
  return 0;
}
