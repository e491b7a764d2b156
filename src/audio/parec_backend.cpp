// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "audio/capture_backend.hpp"
#include "audio/child_process.hpp"
#include "audio/executable_lookup.hpp"
#include "common/system_calls.hpp"
#include "settings/settings.hpp"

namespace quorvex {

namespace {

constexpr int kRecorderPipeBytes = 256 * 1024;

// The recorder's standard output. A read that finds nothing waits in poll() together with an
// eventfd that the stop request signals: a recorder whose output is held open by someone else
// must not keep the read blocked. The recorder writes in bursts worth several of the meter's
// reads, so the pipe is read in large pieces and the meter served from them: a burst then costs
// one read, and once a read came back short (the pipe is empty) the next one waits in poll()
// first, with no read that would only fail with EAGAIN.
class RecorderOutput final : public ByteStream {
 public:
  RecorderOutput(int outputFd, int wakeFd, std::stop_token token)
      : outputFd_(outputFd), wakeFd_(wakeFd), token_(std::move(token)), pending_(kPieceSize) {}

  Result<std::size_t> read(std::span<std::byte> buffer) override {
    if (buffer.empty()) return 0;
    for (;;) {
      // A writer that never lets the output run dry would otherwise never meet the poll.
      if (token_.stop_requested()) return fail("capture stopped", ErrorKind::canceled);
      if (start_ < end_) {
        const std::size_t count = std::min(buffer.size(), end_ - start_);
        std::memcpy(buffer.data(), pending_.data() + start_, count);
        start_ += count;
        return count;
      }
      if (drained_) {
        std::array<pollfd, 2> fds{{{wakeFd_, POLLIN, 0}, {outputFd_, POLLIN, 0}}};
        if (retryOnInterrupt([&] { return ::poll(fds.data(), fds.size(), -1); }) < 0) {
          return std::unexpected(Error::fromErrno("poll recorder output", errno));
        }
        if (fds[0].revents != 0) return fail("capture stopped", ErrorKind::canceled);
        drained_ = false;
        continue;
      }
      const ssize_t got = retryOnInterrupt([&] { return ::read(outputFd_, pending_.data(), pending_.size()); });
      if (got == 0) return 0;  // end of stream
      if (got < 0) {
        if (errno != EAGAIN) return std::unexpected(Error::fromErrno("read recorder output", errno));
        drained_ = true;
        continue;
      }
      start_ = 0;
      end_ = static_cast<std::size_t>(got);
      drained_ = end_ < pending_.size();
    }
  }

  // For a loop that drains the pipe at its own ticks: one read straight into `buffer`, after
  // whatever is left of a piece that read() took.
  Result<std::size_t> readReady(std::span<std::byte> buffer) override {
    if (buffer.empty()) return 0;
    if (start_ < end_) {
      const std::size_t count = std::min(buffer.size(), end_ - start_);
      std::memcpy(buffer.data(), pending_.data() + start_, count);
      start_ += count;
      return count;
    }
    const ssize_t got = retryOnInterrupt([&] { return ::read(outputFd_, buffer.data(), buffer.size()); });
    if (got == 0) return fail("EOF");
    if (got < 0) {
      if (errno == EAGAIN) return 0;
      return std::unexpected(Error::fromErrno("read recorder output", errno));
    }
    return static_cast<std::size_t>(got);
  }

 private:
  // Comfortably more than one burst (11520 bytes at the recorder's latency).
  static constexpr std::size_t kPieceSize = 32 * 1024;

  int outputFd_;
  int wakeFd_;
  std::stop_token token_;
  std::vector<std::byte> pending_;  // the last piece read, served from start_ up to end_
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool drained_ = false;  // the last read found the pipe empty or emptied it
};

// The first line the recorder wrote to its standard error, bounded; empty when it said nothing.
// Its words reach a message only through textForMessage, which quotes any control in them.
std::string recorderComplaint(int fd) {
  constexpr std::size_t kMostKept = 512;
  std::array<char, kMostKept> bytes{};
  const ssize_t got = retryOnInterrupt([&] { return ::read(fd, bytes.data(), bytes.size()); });
  if (got <= 0) return {};
  std::string_view said(bytes.data(), static_cast<std::size_t>(got));
  while (said.starts_with('\n')) said.remove_prefix(1);  // leading blank lines say nothing
  said = said.substr(0, said.find('\n'));
  while (said.ends_with(' ')) said.remove_suffix(1);
  return std::string(said);
}

void signalEventFd(int fd) noexcept {
  const std::uint64_t one = 1;
  (void)retryOnInterrupt([&] { return ::write(fd, &one, sizeof one); });
}

}  // namespace

ParecCaptureBackend::ParecCaptureBackend(std::string executable, std::string device)
    : executable_(std::move(executable)), device_(std::move(device)) {}

std::vector<std::string> ParecCaptureBackend::arguments() const {
  return {
      "--record",
      "--device=" + device_,
      "--raw",
      "--format=s16le",
      "--rate=48000",
      "--channels=2",
      "--latency-msec=60",
      "--process-time-msec=20",
      "--client-name=quorvex",
      "--stream-name=quorvex-meter",
  };
}

Status ParecCaptureBackend::Available() const {
  Result<std::string> found = lookUpExecutable(executable_);
  if (!found) return std::unexpected(std::move(found.error()));
  return {};
}

Status ParecCaptureBackend::Capture(std::stop_token token, const AudioStreamConsumer& consumer) {
  Result<std::string> path = lookUpExecutable(executable_);
  if (!path) return std::unexpected(std::move(path.error()));

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(Error::fromErrno("pipe", errno));
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  // Room for more than a second of sound (192000 bytes), so that a loop that drains the pipe only
  // at its frame ticks never makes the recorder wait. The default stays where it cannot grow.
  (void)::fcntl(readEnd.get(), F_SETPIPE_SZ, kRecorderPipeBytes);
  // Only our end: the recorder's blocks as it always does.
  if (::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK) < 0) {
    return std::unexpected(Error::fromErrno("make recorder output non-blocking", errno));
  }
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake) return std::unexpected(Error::fromErrno("eventfd", errno));

  // The recorder's own complaint ("Connection failure: Connection refused", "Stream error: No
  // such entity") says more than "EOF"; its first line is kept for the message.
  int complaintEnds[2];
  if (::pipe2(complaintEnds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(Error::fromErrno("pipe", errno));
  UniqueFd complaintRead(complaintEnds[0]);
  UniqueFd complaintWrite(complaintEnds[1]);

  std::vector<std::string> argv{executable_};
  for (std::string& argument : arguments()) argv.push_back(std::move(argument));
  Result<std::unique_ptr<ChildProcess>> started =
      ChildProcess::spawn(*path, argv, writeEnd.get(), complaintWrite.get());
  if (!started) return std::unexpected(std::move(started.error()));
  ChildProcess& recorder = **started;
  writeEnd.reset();  // only the recorder may hold the write end, or its exit would not end the stream
  complaintWrite.reset();
  const auto saidInstead = [&](Status ended) -> Status {
    if (ended || ended.error().is(ErrorKind::canceled)) return ended;
    std::string said = recorderComplaint(complaintRead.get());
    if (said.empty()) return ended;
    return fail(std::move(said));
  };

  // Declared after the recorder and the eventfd, so it is gone before either is.
  std::stop_callback onStop(token, [&] {
    recorder.kill();
    signalEventFd(wake.get());
  });
  RecorderOutput output(readEnd.get(), wake.get(), token);
  Status consumed = consumer(output);
  if (consumed) return saidInstead(recorder.wait());
  recorder.kill();
  (void)recorder.wait();
  return saidInstead(std::move(consumed));
}

std::shared_ptr<ParecCaptureBackend> defaultAudioCaptureBackend() {
  return std::make_shared<ParecCaptureBackend>("parec", audioSettings.device);
}

}  // namespace quorvex
