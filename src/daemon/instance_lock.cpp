// SPDX-License-Identifier: MIT
#include "daemon/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "common/system_calls.hpp"
#include "config/paths.hpp"
#include "daemon/instance_record.hpp"
#include "daemon/process_identity.hpp"

namespace quorvex {
namespace {

constexpr const char* kLockFileName = "morrowick.pid";
constexpr int kAcquireAttempts = 3;
constexpr auto kReplaceTimeout = std::chrono::seconds(2);
constexpr auto kLockPollInterval = std::chrono::milliseconds(50);

int flockRetryingInterrupts(int fd, int operation) {
  return retryOnInterrupt([&] { return ::flock(fd, operation); }) == 0 ? 0 : errno;
}

// Unlocking before closing matters only for other descriptors of the same open file; the close
// itself drops the lock too.
void release(UniqueFd& file) {
  if (file) flockRetryingInterrupts(file.get(), LOCK_UN);
  file.reset();
}

std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Does the lock file's name still lead to the file we hold? If the old owner or someone else
// removed or replaced it while we waited, our lock guards nothing.
Result<bool> pathStillReferencesFile(const RuntimeLockFile& location, int fd) {
  struct stat byName {};
  if (::fstatat(location.directoryFd(), location.nameInDirectory().c_str(), &byName, 0) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(Error::fromErrno("stat " + location.path(), errno));
  }
  struct stat held {};
  if (::fstat(fd, &held) != 0) return std::unexpected(Error::fromErrno("stat instance lock", errno));
  return byName.st_dev == held.st_dev && byName.st_ino == held.st_ino;
}

struct AttemptOutcome {
  std::unique_ptr<InstanceLock> lock;
  bool retry = false;
};
using AttemptResult = Result<AttemptOutcome>;

AttemptResult retryAttempt() { return AttemptOutcome{nullptr, true}; }

// In the private fallback directory the daemon also holds a lock on the directory itself, for
// two reasons. A temp cleaner that removes the lock file takes the file lock's meaning with it
// (a new start creates a fresh file and locks that); the directory lock is still held, so the
// new start still sees a running daemon. And systemd-tmpfiles leaves a directory that carries a
// BSD lock, and everything below it, alone, so its ageing does not remove the file at all.
// Taken after the file lock and released before it, so that a start holding the file lock and
// finding the directory busy has met a daemon whose lock file was removed.
struct directoryOutcome {
  UniqueFd held;
  bool busy = false;
};

Result<directoryOutcome> lockDirectory(const RuntimeLockFile& location,
                                       std::optional<std::chrono::steady_clock::time_point> waitUntil) {
  if (location.directoryFd() == AT_FDCWD) return directoryOutcome{};
  // A descriptor of our own on the same open directory: the lock belongs to it and lives with
  // the instance lock, whatever happens to the location's descriptor.
  UniqueFd directory(::fcntl(location.directoryFd(), F_DUPFD_CLOEXEC, 0));
  if (!directory) return std::unexpected(Error::wrap("lock instance directory", Error::fromErrno("dup", errno)));
  for (;;) {
    const int locked = flockRetryingInterrupts(directory.get(), LOCK_EX | LOCK_NB);
    if (locked == 0) return directoryOutcome{std::move(directory), false};
    if (locked != EWOULDBLOCK && locked != EAGAIN) {
      return std::unexpected(Error::wrap("lock instance directory", Error::fromErrno("flock", locked)));
    }
    // A replaced daemon that ended by a signal drops its two locks as its descriptors close, the
    // directory's possibly a moment after the file's.
    if (!waitUntil || std::chrono::steady_clock::now() >= *waitUntil) return directoryOutcome{UniqueFd(), true};
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

AttemptResult recordOwnership(const RuntimeLockFile& location, UniqueFd& file, bool replace,
                              const Result<InstanceRecord>& record,
                              std::optional<std::chrono::steady_clock::time_point> waitUntil = std::nullopt) {
  auto directory = lockDirectory(location, waitUntil);
  if (!directory || directory->busy) {
    release(file);
    if (!directory) return std::unexpected(directory.error());
    if (!replace) return std::unexpected(errAlreadyRunning());
    // The running daemon's record went with its lock file: there is nothing to verify it by.
    if (!record) return std::unexpected(Error::wrap("cannot safely replace running instance", record.error()));
    return fail("cannot safely replace running instance: PID metadata does not match the lock owner");
  }
  if (auto written = writeInstanceRecord(file.get()); !written) {
    release(file);
    return std::unexpected(written.error());
  }
  return AttemptOutcome{std::make_unique<InstanceLock>(std::move(file), std::move(directory->held)), false};
}

// Once the lock is ours after a replacement: make sure it is still the file at the path, then
// record ourselves.
AttemptResult takeOver(const RuntimeLockFile& location, UniqueFd& file, const Result<InstanceRecord>& record,
                       std::chrono::steady_clock::time_point deadline) {
  auto same = pathStillReferencesFile(location, file.get());
  if (!same || !*same) {
    release(file);
    if (!same) return std::unexpected(same.error());
    return retryAttempt();
  }
  return recordOwnership(location, file, true, record, deadline);
}

AttemptResult acquireInstanceLockOnce(const RuntimeLockFile& location, bool replace) {
  UniqueFd file(::openat(location.directoryFd(), location.nameInDirectory().c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file)
    return std::unexpected(Error::wrap("open instance lock", Error::fromErrno("open " + location.path(), errno)));

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    const int errnum = errno;
    release(file);
    return std::unexpected(Error::wrap("inspect instance lock", Error::fromErrno("fstat", errnum)));
  }
  if (!S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
    release(file);
    return fail(fmt::format("instance lock {} is not a regular file owned by the current user", location.path()));
  }

  const int lockErrno = flockRetryingInterrupts(file.get(), LOCK_EX | LOCK_NB);
  const auto record = readInstanceRecord(file.get());

  if (lockErrno == 0) {
    if (record && record->PID != ::getpid() && processMatchesRecord(*record)) {
      // The lock was free but its recorded owner still runs: an instance that lost its lock
      // file (for example to a deleted runtime directory) is still someone's daemon.
      if (!replace) {
        release(file);
        return std::unexpected(errAlreadyRunning());
      }
      Status ended = terminateRecordedProcess(*record);
      if (ended) ended = waitForRecordedProcessExit(*record, kReplaceTimeout);
      if (!ended) {
        release(file);
        return std::unexpected(ended.error());
      }
      // It has exited already; only its descriptors may still be closing.
      return takeOver(location, file, record, std::chrono::steady_clock::now() + kLockPollInterval * 4);
    }
    return recordOwnership(location, file, replace, record);
  }

  if (lockErrno != EWOULDBLOCK && lockErrno != EAGAIN) {
    release(file);
    return std::unexpected(Error::wrap("lock instance file", Error::fromErrno("flock", lockErrno)));
  }
  if (!replace) {
    release(file);
    return std::unexpected(errAlreadyRunning());
  }
  if (!record) {
    release(file);
    return std::unexpected(Error::wrap("cannot safely replace running instance", record.error()));
  }
  if (!processMatchesRecord(*record)) {
    release(file);
    return fail("cannot safely replace running instance: PID metadata does not match the lock owner");
  }
  if (auto ended = terminateRecordedProcess(*record); !ended) {
    release(file);
    return std::unexpected(ended.error());
  }
  const auto deadline = std::chrono::steady_clock::now() + kReplaceTimeout;
  for (;;) {
    const int retried = flockRetryingInterrupts(file.get(), LOCK_EX | LOCK_NB);
    if (retried == 0) return takeOver(location, file, record, deadline);
    if (retried != EWOULDBLOCK && retried != EAGAIN) {
      release(file);
      return std::unexpected(Error::wrap("lock instance file", Error::fromErrno("flock", retried)));
    }
    // Two replacements started together both end the old daemon, and only one can take its
    // place: the other must say so, not blame the old daemon for being slow.
    if (!processMatchesRecord(*record)) {
      if (const auto current = readInstanceRecord(file.get());
          current && current->PID != record->PID && processMatchesRecord(*current)) {
        release(file);
        return fail(fmt::format("another quorvex (pid {}) replaced pid {} first and holds the lock", current->PID,
                                record->PID));
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kLockPollInterval);
  }
  release(file);
  return fail("previous quorvex did not exit within 2 seconds");
}

}  // namespace

RuntimeLockFile RuntimeLockFile::atPath(std::string path) {
  RuntimeLockFile location;
  location.name_ = path;
  location.path_ = std::move(path);
  return location;
}

RuntimeLockFile RuntimeLockFile::inDirectory(UniqueFd directory, const std::string& directoryPath,
                                             std::string fileName) {
  RuntimeLockFile location;
  location.path_ = joinPath({directoryPath, fileName});
  location.directory_ = std::move(directory);
  location.name_ = std::move(fileName);
  return location;
}

int RuntimeLockFile::directoryFd() const noexcept { return directory_ ? directory_.get() : AT_FDCWD; }

Status InstanceLock::Close() {
  if (!file_) return {};
  std::string messages;
  // The directory first: whoever gets the file lock next must not find the directory still held.
  if (directory_) {
    if (const int unlockErrno = flockRetryingInterrupts(directory_.get(), LOCK_UN); unlockErrno != 0) {
      messages = Error::fromErrno("unlock instance directory", unlockErrno).message();
    }
    directory_.reset();
  }
  const int unlockErrno = flockRetryingInterrupts(file_.get(), LOCK_UN);
  if (unlockErrno != 0) {
    if (!messages.empty()) messages += '\n';
    messages += Error::fromErrno("unlock instance file", unlockErrno).message();
  }
  // close(2) reports errors that only a release that owns the number may see.
  if (::close(file_.release()) != 0) {
    if (!messages.empty()) messages += '\n';
    messages += Error::fromErrno("close instance file", errno).message();
  }
  if (messages.empty()) return {};
  return fail(std::move(messages));
}

Error errAlreadyRunning() { return Error("quorvex is already running", ErrorKind::alreadyRunning); }

Result<RuntimeLockFile> runtimeFile() {
  if (const std::string runtimeDir = envOrEmpty("XDG_RUNTIME_DIR"); !runtimeDir.empty()) {
    return RuntimeLockFile::atPath(joinPath({runtimeDir, kLockFileName}));
  }
  std::string base = envOrEmpty("TMPDIR");
  if (base.empty()) base = "/tmp";
  const std::string directory = joinPath({base, fmt::format("quorvex-{}", ::getuid())});

  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(
        Error::wrap("create private runtime directory", Error::fromErrno("mkdir " + directory, errno)));
  }
  // Held open without following a link, so the directory checked below is the one the lock is
  // opened in, not whatever the name points at a moment later.
  UniqueFd handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!handle) {
    return std::unexpected(
        Error::wrap("inspect private runtime directory", Error::fromErrno("open " + directory, errno)));
  }
  struct stat status {};
  if (::fstat(handle.get(), &status) != 0) {
    return std::unexpected(
        Error::wrap("inspect private runtime directory", Error::fromErrno("fstat " + directory, errno)));
  }
  if (status.st_uid != ::getuid() || (status.st_mode & 0077) != 0) {
    return fail(fmt::format("runtime directory {} is not private and owned by the current user", directory));
  }
  return RuntimeLockFile::inDirectory(std::move(handle), directory, kLockFileName);
}

Result<std::unique_ptr<InstanceLock>> acquireInstanceLock(const RuntimeLockFile& file, bool replace) {
  for (int attempt = 0; attempt < kAcquireAttempts; ++attempt) {
    auto outcome = acquireInstanceLockOnce(file, replace);
    if (!outcome) return std::unexpected(outcome.error());
    if (!outcome->retry) return std::move(outcome->lock);
  }
  return fail(fmt::format("instance lock {} changed repeatedly while acquiring it", file.path()));
}

}  // namespace quorvex
