// SPDX-License-Identifier: MIT
#include "daemon/main_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "audio/capture.hpp"
#include "audio/meter.hpp"
#include "audio/recorder_tap.hpp"
#include "audio/sound_response.hpp"
#include "common/system_calls.hpp"
#include "daemon/control_socket.hpp"
#include "daemon/frame_timer.hpp"
#include "daemon/signal_stop.hpp"
#include "daemon/steering.hpp"
#include "daemon/tree_reconcile.hpp"
#include "engine/frame_timing.hpp"
#include "engine/playback.hpp"
#include "engine/registry.hpp"
#include "ipc/client.hpp"
#include "ipc/event_stream.hpp"
#include "settings/settings.hpp"
#include "text/unicode_text.hpp"
#include "titles/title_animator.hpp"

namespace quorvex {
namespace {

using Clock = std::chrono::steady_clock;

// An eventfd that becomes readable once the context's stop is requested, so the stop can sit in
// the same poll() as the timer and the event queue.
class StopWakeup {
 public:
  explicit StopWakeup(const Context& ctx)
      : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), onStop_(ctx.stop, [this] {
          const std::uint64_t one = 1;
          (void)!::write(fd_.get(), &one, sizeof one);
        }) {}
  int fd() const noexcept { return fd_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
  std::stop_callback<std::function<void()>> onStop_;
};

// Waits for the first of: the stop, the frame timer, Sway's events (or a reconnect falling
// due), the tree's reconciling fetch, a steering signal, a control request (or one running out
// of time); until the context's deadline.
enum class WakeReason { stop, timer, event, reconcile, steering, control, deadline };

WakeReason waitForWork(const Context& ctx, const StopWakeup& stop, const FrameTimer& timer, const EventStream& events,
                       const TreeReconcile& reconcile, int steeringSignals, const ControlServer* control,
                       std::vector<pollfd>& fds) {
  for (;;) {
    if (ctx.stop.stop_requested()) return WakeReason::stop;
    const auto now = Clock::now();
    std::optional<Clock::time_point> until = events.dueAt();
    if (until && *until <= now) return WakeReason::event;
    const std::optional<Clock::time_point> reconcileAt = reconcile.dueAt();
    if (reconcileAt && *reconcileAt <= now) return WakeReason::reconcile;
    if (reconcileAt && (!until || *reconcileAt < *until)) until = reconcileAt;
    if (const auto requestDue = control != nullptr ? control->dueAt() : std::nullopt) {
      if (*requestDue <= now) return WakeReason::control;
      if (!until || *requestDue < *until) until = requestDue;
    }
    if (ctx.deadline) {
      if (*ctx.deadline <= now) return WakeReason::deadline;
      if (!until || *ctx.deadline < *until) until = ctx.deadline;
    }
    int timeoutMs = -1;
    if (until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now);
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
    }
    // A negative descriptor (no connection right now, no steering signals) is skipped by poll().
    fds.assign(
        {{stop.fd(), POLLIN, 0}, {timer.fd(), POLLIN, 0}, {events.fd(), POLLIN, 0}, {steeringSignals, POLLIN, 0}});
    if (control != nullptr) control->appendPollFds(fds);
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) return WakeReason::stop;  // cannot wait any more: end in order
    if (ready <= 0) continue;
    if (fds[0].revents != 0) return WakeReason::stop;
    if (fds[1].revents != 0) return WakeReason::timer;
    if (fds[2].revents != 0) return WakeReason::event;
    if (fds[3].revents != 0) return WakeReason::steering;
    return WakeReason::control;
  }
}

// The steering signals that have arrived, oldest first.
std::vector<int> takeSteeringSignals(int fd) {
  std::vector<int> taken;
  signalfd_siginfo info{};
  while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    taken.push_back(static_cast<int>(info.ssi_signo));
  }
  return taken;
}

// A refused reload asked for by signal has nobody to answer: each problem is one line of its own
// on standard error, after the heading that the requester would have read first.
void printReloadProblems(const Error& error) {
  std::string_view text = error.message();
  if (const std::size_t heading = text.find('\n'); heading != std::string_view::npos) text.remove_prefix(heading + 1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    printErrorLine(fmt::format("Unable to reload config: {}\n", text.substr(0, end)));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

}  // namespace

bool eventMayChangeMarkupMode(const Event& event) { return event.Type == "workspace" && event.Change == "reload"; }

bool eventMovesFocus(const Event& event) {
  return (event.Type == "window" || event.Type == "workspace") && event.Change == "focus";
}

void resetAnimatorForShutdown(TitleAnimator& animator) {
  // A fresh context: the stop that ended the loop must not also cut the resets short.
  const Context resetContext = Context::background().withTimeout(kShutdownResetTimeout);
  if (auto reset = animator.ResetAll(resetContext); !reset) {
    printErrorLine(fmt::format("Unable to reset all title formats: {}\n", textForMessage(reset.error().message())));
  }
}

int runLoop(const Context& ctx, const std::string& socket, double fps, LoopSteering steering) {
  // The capture starts before anything talks to Sway, so the first frames already hear it.
  // The recorder's output is read at the frame ticks (tap), not at each of its bursts. Steering
  // may later start it, restart it on another device or stop it.
  AudioMonitor audio;
  std::shared_ptr<RecorderTap> tap;
  std::string audioDevice;
  const auto matchAudioToPresets = [&] {
    const bool wanted = presetUsesAudio(selectedPreset, rotationPresets);
    if (tap && (!wanted || audioDevice != audioSettings.device)) {
      audio.stop();
      tap.reset();
    }
    if (wanted && !tap) {
      tap = std::make_shared<RecorderTap>(sharedAudioMeter);
      audioDevice = audioSettings.device;
      audio = startDefaultAudioMonitor(tap);
    }
  };
  matchAudioToPresets();

  auto timer = FrameTimer::create();
  StopWakeup stop(ctx);
  if (!timer || !stop) {
    printErrorLine(fmt::format(
        "Unable to start the main loop: {}\n",
        timer ? "create stop event: " + Error::fromErrno("eventfd", errno).message() : timer.error().message()));
    return 1;
  }

  std::unique_ptr<ControlServer> control;
  if (!steering.controlSocket.empty()) {
    auto listening = ControlServer::listen(steering.controlSocket);
    if (listening) {
      control = std::move(*listening);
    } else {
      printErrorLine(fmt::format("Unable to listen for quorvexctl: {}; signals still steer it\n",
                                 textForMessage(listening.error().message())));
    }
  }

  auto client = makeClient(socket);
  auto animator = makeTitleAnimator(ctx, client.get());
  animator->AdoptWindows(steering.inheritedWindows);
  EventStream events(socket);

  // What the Sway behind a new event connection is: the version it gave and, from a Sway that
  // reports switching outputs off, which are off. True on a new connection.
  std::uint64_t subscriptionsSeen = 0;
  const auto learnSway = [&] {
    if (events.subscriptions() == subscriptionsSeen) return false;
    subscriptionsSeen = events.subscriptions();
    animator->SetSwayVersion(events.version());
    if (sendsOutputEvents(events.version())) (void)animator->RefreshOutputPower();
    return true;
  };

  (void)animator->RefreshMarkupMode();
  // Subscribed before the first fetch, so that no change between the two goes unseen.
  std::vector<Event> arrived = events.take(ctx);
  learnSway();
  TreeReconcile reconcile;
  const auto refreshTree = [&](std::int64_t frame) {
    const bool fetched = animator->RefreshTree(frame).has_value();
    reconcile.noteFetched(Clock::now(), fetched);
  };
  refreshTree(0);
  std::uint64_t connectionsSeen = client->connectionsMade();

  std::chrono::nanoseconds framePeriod = frameDuration(fps);
  std::int64_t frameCounter = 0;
  std::int64_t wakeFrames = 1;
  // When frameCounter was reached: while the timer sleeps, the clock goes on without it, and the
  // art resumes at the frame the clock says.
  Clock::time_point counterAt = Clock::now();
  constexpr Clock::time_point kAsleep = Clock::time_point::max();
  Clock::time_point nextWake = timer->reset(framePeriod);
  const auto sleepUntilEvent = [&] {
    timer->stop();
    nextWake = kAsleep;
  };
  if (animator->WaitsForEvents()) sleepUntilEvent();

  bool running = true;
  bool handedOver = false;
  // While the timer sleeps the clock goes on without it: a change shows the frame it says.
  const auto catchUpWithTheClock = [&] {
    if (nextWake != kAsleep) return;
    const std::int64_t missed = (Clock::now() - counterAt) / framePeriod;
    frameCounter += missed;
    counterAt += framePeriod * missed;
  };
  // After a change the next frame may be due earlier than the timer says, never later.
  const auto replanTimer = [&] {
    if (animator->WaitsForEvents()) {
      sleepUntilEvent();
      return;
    }
    const std::int64_t due = animator->FramesUntilNextWake(frameCounter);
    if (nextWake == kAsleep || Clock::now() + framePeriod * due < nextWake) {
      nextWake = timer->reset(framePeriod * due);
      wakeFrames = due;
    }
  };
  // The events taken together. What an event says is applied at once where it says enough (a
  // title, a focus change, fullscreen, urgency, marks, a move, a close); the tree confirms it,
  // and shows what the others changed, with one fetch once the events have settled (`reconcile`).
  const auto applyEvents = [&](const std::vector<Event>& taken) {
    bool changed = false;
    // A new event connection (perhaps to a restarted Sway, of another version) or an output
    // switched on or off: the tree is fetched at once, since art that rests while an output is
    // off must come back within a frame of it showing again.
    bool fetchNow = false;
    if (learnSway()) {
      catchUpWithTheClock();
      if (tap) tap->drain();
      changed = true;
      fetchNow = true;
    }
    // Of the focus changes taken together only the last shows: the tabs in between would get
    // their art and lose it again at once, two title renders each in Sway for nothing.
    const auto lastFocusChange = std::find_if(taken.rbegin(), taken.rend(), eventMovesFocus);
    const Event* const shownFocus = lastFocusChange != taken.rend() ? &*lastFocusChange : nullptr;
    for (const Event& event : taken) {
      if (event.Type == "shutdown") {
        running = false;
        return;
      }
      if (eventMayChangeMarkupMode(event)) (void)animator->RefreshMarkupMode();
      // An output switched off or on (Sway 1.9+ says no more than that something changed).
      if (event.Type == "output") {
        (void)animator->RefreshOutputPower();
        fetchNow = true;
      }
      // Each title_format we send comes back as a "title" event of that window; refreshing
      // the tree for it would fetch the whole tree once per frame for nothing.
      if (animator->IsOwnEcho(event)) continue;
      if (!changed) {
        catchUpWithTheClock();
        if (tap) tap->drain();
      }
      changed = true;
      // A new title leaves the window's place in the tree as it was: nothing to confirm.
      if (animator->ApplyTitleEvent(event, frameCounter)) continue;
      if (!eventMovesFocus(event) || &event == shownFocus) (void)animator->ApplyContainerEvent(event, frameCounter);
      reconcile.noteChange(Clock::now());
    }
    if (fetchNow) refreshTree(frameCounter);
    if (changed) replanTimer();
  };
  applyEvents(arrived);

  // Steering acts at the frame the clock says, whether the timer sleeps or not, and shows its
  // change at once: the frames worked out ahead were for what played before.
  const auto currentFrame = [&] { return frameCounter + (Clock::now() - counterAt) / framePeriod; };
  // Moves the counter on; showChange then plans the timer from there.
  const auto frameNow = [&] {
    const std::int64_t missed = (Clock::now() - counterAt) / framePeriod;
    frameCounter += missed;
    counterAt += framePeriod * missed;
    return frameCounter;
  };
  const auto showChange = [&] {
    if (tap) tap->drain();
    animator->RedrawFocused(frameCounter);
    if (animator->WaitsForEvents()) {
      sleepUntilEvent();
      return;
    }
    wakeFrames = animator->FramesUntilNextWake(frameCounter);
    nextWake = timer->reset(framePeriod * wakeFrames);
  };
  const auto reload = [&]() -> Result<std::string> {
    if (!steering.reloadConfiguration) return fail("this daemon was started without a configuration to reload");
    const std::string shownBefore = shownPreset(currentFrame());
    auto reloaded = steering.reloadConfiguration();
    if (!reloaded) return reloaded;
    const std::int64_t frame = frameNow();
    // The art goes on from its frame counter; only a preset that changed fades in.
    fadeFrom(shownBefore, frame);
    fps = settings.fps;
    framePeriod = frameDuration(fps);
    matchAudioToPresets();
    sharedAudioMeter.setSensitivity(audioSettings.sensitivity);
    (void)animator->RefreshMarkupMode();
    // Icons, labels, indicators and widths may all have changed; titles that did not are not sent.
    refreshTree(frame);
    showChange();
    return reloaded;
  };
  const SteeringHooks hooks{
      .frameNow = frameNow,
      .showChange =
          [&] {
            matchAudioToPresets();
            showChange();
          },
      .paused = [&] { return animator->artPaused(); },
      .setPaused = [&](bool paused) { animator->SetArtPaused(paused); },
      .reload = reload,
      .handOver =
          [&] {
            handedOver = true;
            running = false;
            return animator->ChangedWindows();
          },
      .status =
          [&] {
            return SteeringStatus{
                .preset = shownPreset(currentFrame()),
                .rotating = selectedPreset.empty(),
                .paused = animator->artPaused(),
                .fps = fps,
                .soundActive = tap != nullptr && rawSoundSnapshotActive(),
                .windows = animator->titleFormats().size(),
            };
          },
  };

  std::vector<pollfd> pollFds;
  while (running) {
    switch (waitForWork(ctx, stop, *timer, events, reconcile, steering.steeringSignals, control.get(), pollFds)) {
      case WakeReason::stop:
      case WakeReason::deadline:
        running = false;
        break;
      case WakeReason::timer:
        if (tap) tap->drain();
        frameCounter += wakeFrames;
        counterAt = Clock::now();
        animator->Tick(frameCounter);
        if (animator->WaitsForEvents()) {
          sleepUntilEvent();
          break;
        }
        wakeFrames = animator->FramesUntilNextWake(frameCounter);
        nextWake = timer->reset(framePeriod * wakeFrames);
        break;
      case WakeReason::event:
        applyEvents(events.take(ctx));
        break;
      case WakeReason::steering:
        // Waybar's convention: SIGUSR1 shows or hides, SIGUSR2 reloads.
        for (const int signal : takeSteeringSignals(steering.steeringSignals)) {
          if (signal == SIGUSR1) {
            (void)steer(ControlRequest{ControlVerb::toggle, {}}, hooks);
          } else if (auto reloaded = reload(); !reloaded) {
            printReloadProblems(reloaded.error());
          }
        }
        break;
      case WakeReason::control:
        control->serve([&](std::string_view request) { return steerText(request, hooks); });
        // The successor binds its own socket as soon as it holds the lock, which it may do the
        // moment this process has let go of it.
        if (handedOver) control.reset();
        break;
      case WakeReason::reconcile:
        // Events that came with the fetch falling due are shown first: a newly focused tab's
        // art must not wait for Sway to serialise the tree.
        if (events.fd() >= 0) applyEvents(events.take(ctx));
        if (!running) break;
        catchUpWithTheClock();
        if (tap) tap->drain();
        refreshTree(frameCounter);
        replanTimer();
        break;
    }
    // The echo of a title just sent has usually arrived by the time Sway's reply to it was
    // read: taken now, it costs no wake-up of its own.
    if (running && events.fd() >= 0) applyEvents(events.take(ctx));
    // A connection the client had to dial again may lead to a restarted Sway with another font,
    // which shows none of our titles.
    if (running && client->connectionsMade() != connectionsSeen) {
      (void)animator->RefreshMarkupMode();
      animator->DoubtEveryTitle();
      connectionsSeen = client->connectionsMade();
      refreshTree(frameCounter);
    }
  }

  // Handed over, the titles stay as they are: the successor sets every one of them at once.
  if (!handedOver) resetAnimatorForShutdown(*animator);
  if (steering.handedOver != nullptr) *steering.handedOver = handedOver;
  control.reset();
  timer->stop();
  events.close();
  client->Close();
  audio.stop();
  return 0;
}

int runLoopWithFPS(const std::string& socket, double fps, LoopSteering steering) {
  auto signals = SignalStop::install();
  if (!signals) {
    printErrorLine(fmt::format("Unable to watch for stop signals: {}\n", signals.error().message()));
    return 1;
  }
  steering.steeringSignals = (*signals)->steeringFd();
  return runLoop(Context{(*signals)->token(), std::nullopt}, socket, fps, std::move(steering));
}

}  // namespace quorvex
