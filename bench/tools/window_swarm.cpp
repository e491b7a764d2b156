// SPDX-License-Identifier: MIT
// quorvex_window_swarm: one small Wayland client holding many toplevel windows, and the churn
// that bench/many-windows.sh measures quorvex under. A thousand foot windows would cost the
// machine more than Sway and quorvex together; these windows show one 16x16 buffer they share.
//
// Runs inside the rig (WAYLAND_DISPLAY and SWAYSOCK set). Reads one command a line on standard
// input and answers each with one line on standard output:
//   open WORKSPACE LAYOUT COUNT   COUNT windows on workspace WORKSPACE, their container in LAYOUT
//                                 (tabbed or stacking); answers "opened COUNT"
//   churn SECONDS RENAMES OPENS FOCUSES [TARGET]
//                                 for SECONDS: RENAMES new titles a second (all for window TARGET
//                                 when given, else for random windows), OPENS windows opened and
//                                 as many closed, FOCUSES focus changes to random windows by Sway
//                                 command; answers "churned RENAMES OPENS CLOSES FOCUSES", the
//                                 counts done (an open, close or focus change is dropped while
//                                 Sway has not yet handled the one before)
//   cycle SECONDS FOCUSES         for SECONDS: FOCUSES "focus next" a second by Sway command, as a
//                                 user holding the key that cycles tabs does; answers "cycled N"
//   windows                       answers "windows N"
//   quit
// Window N has the app_id "swarm-N" and starts with the title "swarm N".

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <wayland-client.h>

#include "common/unique_fd.hpp"
#include "ipc/client.hpp"
#include "ipc/protocol.hpp"
#include "xdg-shell-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvex::Client;
using quorvex::Context;
using quorvex::UniqueFd;

constexpr int kSide = 16;

struct Window {
  int number = 0;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  bool mapped = false;
  wl_buffer* buffer = nullptr;

  ~Window() {
    if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
    if (xdgSurface != nullptr) xdg_surface_destroy(xdgSurface);
    if (surface != nullptr) wl_surface_destroy(surface);
  }
};

class Swarm {
 public:
  Swarm() : display_(wl_display_connect(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("cannot connect to the Wayland display");
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    wl_display_roundtrip(display_);
    if (compositor_ == nullptr || shm_ == nullptr || wmBase_ == nullptr) {
      throw std::runtime_error("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    }
    makeBuffer();
  }
  ~Swarm() {
    if (pendingSync_ != nullptr) wl_callback_destroy(pendingSync_);
    windows_.clear();
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }
  Swarm(const Swarm&) = delete;
  Swarm& operator=(const Swarm&) = delete;

  int fd() const { return wl_display_get_fd(display_); }

  int open() {
    auto window = std::make_unique<Window>();
    window->number = nextNumber_++;
    window->surface = wl_compositor_create_surface(compositor_);
    window->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, window->surface);
    xdg_surface_add_listener(window->xdgSurface, &kXdgSurfaceListener, window.get());
    window->toplevel = xdg_surface_get_toplevel(window->xdgSurface);
    xdg_toplevel_add_listener(window->toplevel, &kToplevelListener, window.get());
    window->buffer = buffer_;
    const std::string appId = fmt::format("swarm-{}", window->number);
    xdg_toplevel_set_app_id(window->toplevel, appId.c_str());
    xdg_toplevel_set_title(window->toplevel, fmt::format("swarm {}", window->number).c_str());
    wl_surface_commit(window->surface);  // asks for the first configure; the buffer follows it
    const int number = window->number;
    windows_[number] = std::move(window);
    return number;
  }

  void close(int number) { windows_.erase(number); }

  void retitle(int number, const std::string& title) {
    const auto found = windows_.find(number);
    if (found != windows_.end()) xdg_toplevel_set_title(found->second->toplevel, title.c_str());
  }

  // Waits until every window has shown its buffer and Sway has seen it.
  void settle() {
    while (wl_display_roundtrip(display_) >= 0) {
      bool all = true;
      for (const auto& [number, window] : windows_) all = all && window->mapped;
      if (all) break;
    }
    wl_display_roundtrip(display_);
  }

  void flush() { wl_display_flush(display_); }

  // Whether Sway has handled every request sent before the last mark. A saturated Sway that
  // catches up on a backlog of opened and closed windows at once sends more configure events in
  // one burst than a socket holds, and cuts the client off: the churn opens and closes only
  // while Sway keeps up.
  bool caughtUp() const { return pendingSync_ == nullptr; }
  void markSync() {
    if (pendingSync_ != nullptr) return;
    pendingSync_ = wl_display_sync(display_);
    wl_callback_add_listener(pendingSync_, &kSyncListener, this);
  }
  // Reads and handles whatever the compositor sent; false when the connection broke.
  bool dispatch() { return wl_display_dispatch(display_) >= 0; }
  bool dispatchPending() { return wl_display_dispatch_pending(display_) >= 0; }

  std::vector<int> mappedNumbers() const {
    std::vector<int> numbers;
    for (const auto& [number, window] : windows_) {
      if (window->mapped) numbers.push_back(number);
    }
    return numbers;
  }
  std::size_t size() const { return windows_.size(); }

  // Why the connection broke: the compositor's protocol error, or the system error.
  std::string failure() const {
    const int error = wl_display_get_error(display_);
    if (error != EPROTO) return std::strerror(error);
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    return fmt::format("protocol error {} on {}@{}", code, interface != nullptr ? interface->name : "?", id);
  }

 private:
  void makeBuffer() {
    const std::size_t bytes = kSide * kSide * 4;
    UniqueFd memory(memfd_create("quorvex-swarm", MFD_CLOEXEC));
    if (!memory || ftruncate(memory.get(), bytes) != 0) throw std::runtime_error("cannot make shared memory");
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
    if (pixels == MAP_FAILED) throw std::runtime_error("cannot map shared memory");
    auto* argb = static_cast<std::uint32_t*>(pixels);
    for (std::size_t i = 0; i < kSide * kSide; ++i) argb[i] = 0xff336699;
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, memory.get(), static_cast<std::int32_t>(bytes));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, kSide, kSide, kSide * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
  }

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* self = static_cast<Swarm*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
      self->compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
      self->wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(self->wmBase_, &kWmBaseListener, self);
    }
  }
  static void globalRemove(void*, wl_registry*, std::uint32_t) {}
  static void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
  static void configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* window = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (!window->mapped) {
      wl_surface_attach(window->surface, window->buffer, 0, 0);
      wl_surface_damage(window->surface, 0, 0, kSide, kSide);
      window->mapped = true;
    }
    wl_surface_commit(window->surface);
  }
  static void syncDone(void* data, wl_callback* callback, std::uint32_t) {
    auto* self = static_cast<Swarm*>(data);
    wl_callback_destroy(callback);
    self->pendingSync_ = nullptr;
  }
  static void toplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
  static void toplevelClose(void*, xdg_toplevel*) {}
  static void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
  static void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

  static constexpr wl_callback_listener kSyncListener{syncDone};
  static constexpr wl_registry_listener kRegistryListener{global, globalRemove};
  static constexpr xdg_wm_base_listener kWmBaseListener{ping};
  static constexpr xdg_surface_listener kXdgSurfaceListener{configure};
  static constexpr xdg_toplevel_listener kToplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                                           toplevelCapabilities};

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  wl_buffer* buffer_ = nullptr;
  std::map<int, std::unique_ptr<Window>> windows_;
  int nextNumber_ = 0;
  wl_callback* pendingSync_ = nullptr;
};

// A second connection to Sway for the churn's focus commands. The client never blocks on it:
// commands wait in a buffer until the socket takes them, and replies are read and dropped
// whenever they come, so that the client keeps reading the compositor's events. A client that
// stops reading while Sway reconfigures a hundred windows a second is cut off by Sway.
class CommandPipe {
 public:
  explicit CommandPipe(const std::string& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("Sway socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (!fd_ || ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to Sway");
    }
  }
  int fd() const { return fd_.get(); }
  bool waiting() const { return !pending_.empty(); }
  void send(const std::string& command) {
    const auto head = quorvex::header(static_cast<std::uint32_t>(command.size()), quorvex::message_type::runCommand);
    pending_.append(head.data(), head.size());
    pending_ += command;
    flush();
  }
  void flush() {
    while (!pending_.empty()) {
      const ssize_t sent = ::send(fd_.get(), pending_.data(), pending_.size(), MSG_NOSIGNAL);
      if (sent <= 0) {
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) return;
        throw std::runtime_error("cannot write to Sway");
      }
      pending_.erase(0, static_cast<std::size_t>(sent));
    }
  }
  void drop() {
    char buffer[65536];
    while (::recv(fd_.get(), buffer, sizeof buffer, 0) > 0) {
    }
  }

 private:
  UniqueFd fd_;
  std::string pending_;
};

void runSway(Client& sway, const std::string& command) {
  if (auto ran = sway.RunCommand(Context::background(), command); !ran) {
    std::fprintf(stderr, "quorvex_window_swarm: %s: %s\n", command.c_str(), ran.error().message().c_str());
  }
}

// Actions spread evenly over the seconds: each is done when the clock says it is due.
struct Paced {
  double perSecond = 0;
  std::int64_t done = 0;  // done or dropped
  std::int64_t dueAt(double elapsed) const { return static_cast<std::int64_t>(std::floor(elapsed * perSecond)); }
  // Drops what is overdue by more than one, counting the drops.
  void skipTo(double elapsed, std::int64_t& dropped) {
    const std::int64_t due = dueAt(elapsed);
    if (due - done > 1) {
      dropped += due - done - 1;
      done = due - 1;
    }
  }
};

// Sleeps until the next 5 ms step, answering the compositor and dropping Sway's replies; false
// when the Wayland connection broke.
bool waitAStep(Swarm& swarm, CommandPipe& sway) {
  pollfd fds[2] = {{swarm.fd(), POLLIN, 0},
                   {sway.fd(), static_cast<short>(POLLIN | (sway.waiting() ? POLLOUT : 0)), 0}};
  if (::poll(fds, 2, 5) > 0) {
    if (fds[0].revents != 0 && !swarm.dispatch()) return false;
    if ((fds[1].revents & POLLIN) != 0) sway.drop();
    if ((fds[1].revents & POLLOUT) != 0) sway.flush();
  }
  return swarm.dispatchPending();
}

std::string churn(Swarm& swarm, CommandPipe& sway, double seconds, double renames, double opens, double focuses,
                  int target) {
  std::mt19937 random(19);
  const auto pick = [&](const std::vector<int>& numbers) {
    return numbers[std::uniform_int_distribution<std::size_t>(0, numbers.size() - 1)(random)];
  };
  Paced renaming{renames}, opening{opens}, closing{opens}, focusing{focuses};
  std::int64_t titles = 0;
  // Opens, closes and focus changes dropped while Sway lagged behind.
  std::int64_t droppedOpens = 0;
  std::int64_t droppedCloses = 0;
  std::int64_t droppedFocuses = 0;
  const Clock::time_point start = Clock::now();
  for (;;) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed >= seconds) break;
    for (; renaming.done < renaming.dueAt(elapsed); ++renaming.done) {
      const auto numbers = swarm.mappedNumbers();
      if (numbers.empty()) break;
      const int number = target >= 0 ? target : pick(numbers);
      swarm.retitle(number, fmt::format("swarm {} #{}", number, ++titles));
    }
    // Opens, closes and focus changes that fall due while Sway lags behind are dropped, not
    // caught up on.
    if (swarm.caughtUp()) {
      bool acted = false;
      if (opening.done < opening.dueAt(elapsed)) {
        swarm.open();
        ++opening.done;
        acted = true;
      }
      if (closing.done < closing.dueAt(elapsed)) {
        const auto numbers = swarm.mappedNumbers();
        if (numbers.size() > 1) swarm.close(pick(numbers));
        ++closing.done;
        acted = true;
      }
      if (focusing.done < focusing.dueAt(elapsed)) {
        const auto numbers = swarm.mappedNumbers();
        if (!numbers.empty()) sway.send(fmt::format("[app_id=\"^swarm-{}$\"] focus", pick(numbers)));
        ++focusing.done;
        acted = true;
      }
      if (acted) swarm.markSync();
    }
    opening.skipTo(elapsed, droppedOpens);
    closing.skipTo(elapsed, droppedCloses);
    focusing.skipTo(elapsed, droppedFocuses);
    swarm.flush();
    if (!waitAStep(swarm, sway)) return "error: the Wayland connection broke: " + swarm.failure();
  }
  while (sway.waiting()) {
    pollfd out{sway.fd(), POLLOUT, 0};
    ::poll(&out, 1, 100);
    sway.flush();
  }
  sway.drop();
  swarm.settle();
  return fmt::format("churned {} {} {} {}", renaming.done, opening.done - droppedOpens, closing.done - droppedCloses,
                     focusing.done - droppedFocuses);
}

// Keyboard repeat on the key bound to "focus next": the focus walks the tabs of the focused
// container in turn. A change that falls due while Sway has not answered the one before is
// dropped, as Sway's own queue of key events would hold it back.
std::string cycle(Swarm& swarm, CommandPipe& sway, double seconds, double focuses) {
  Paced focusing{focuses};
  std::int64_t dropped = 0;
  const Clock::time_point start = Clock::now();
  for (;;) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed >= seconds) break;
    if (!sway.waiting() && focusing.done < focusing.dueAt(elapsed)) {
      sway.send("focus next");
      ++focusing.done;
    }
    focusing.skipTo(elapsed, dropped);
    if (!waitAStep(swarm, sway)) return "error: the Wayland connection broke: " + swarm.failure();
  }
  sway.drop();
  swarm.settle();
  return fmt::format("cycled {}", focusing.done - dropped);
}

}  // namespace

int main() {
  try {
    Swarm swarm;
    const char* socket = std::getenv("SWAYSOCK");
    if (socket == nullptr) throw std::runtime_error("SWAYSOCK is not set");
    Client sway(socket);
    CommandPipe pipe(socket);
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream words(line);
      std::string verb;
      words >> verb;
      std::string answer;
      if (verb == "open") {
        std::string workspace, layout;
        int count = 0;
        words >> workspace >> layout >> count;
        runSway(sway, "workspace " + workspace);
        for (int i = 0; i < count; ++i) swarm.open();
        swarm.settle();
        runSway(sway, "layout " + layout);
        answer = fmt::format("opened {}", count);
      } else if (verb == "churn") {
        double seconds = 0, renames = 0, opens = 0, focuses = 0;
        int target = -1;
        words >> seconds >> renames >> opens >> focuses;
        if (!(words >> target)) target = -1;
        answer = churn(swarm, pipe, seconds, renames, opens, focuses, target);
      } else if (verb == "cycle") {
        double seconds = 0, focuses = 0;
        words >> seconds >> focuses;
        answer = cycle(swarm, pipe, seconds, focuses);
      } else if (verb == "windows") {
        swarm.settle();
        answer = fmt::format("windows {}", swarm.size());
      } else if (verb == "quit") {
        break;
      } else {
        answer = "error: unknown command " + verb;
      }
      std::cout << answer << std::endl;
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvex_window_swarm: %s\n", error.what());
    return 1;
  }
}
