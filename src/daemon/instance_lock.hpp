// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "common/error.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {

// Where the lock file lives. In the private fallback directory the directory itself is held
// open (opened without following links and checked through that descriptor), and the lock is
// opened relative to it, so the directory that was checked is the one that is used.
class RuntimeLockFile {
 public:
  // A lock file at a plain path, opened relative to the working directory.
  static RuntimeLockFile atPath(std::string path);
  // `fileName` inside the already opened and checked `directory` whose path is `directoryPath`.
  static RuntimeLockFile inDirectory(UniqueFd directory, const std::string& directoryPath, std::string fileName);

  const std::string& path() const noexcept { return path_; }
  // The descriptor openat() and fstatat() start from, and the name to use with it.
  int directoryFd() const noexcept;
  const std::string& nameInDirectory() const noexcept { return name_; }

 private:
  std::string path_;
  UniqueFd directory_;
  std::string name_;
};

// The held single-instance lock: the lock file and, in the private fallback directory, the
// directory as well, so that a lock file removed by a temp cleaner does not let a second daemon
// start. The lock file and its record stay on disk after Close.
class InstanceLock {
 public:
  explicit InstanceLock(UniqueFd file, UniqueFd directory = UniqueFd()) noexcept
      : file_(std::move(file)), directory_(std::move(directory)) {}
  ~InstanceLock() = default;  // closing the descriptors drops the kernel's locks
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Unlocks and closes, the directory before the file; all failures are joined into one error.
  // A second call does nothing.
  Status Close();

 private:
  UniqueFd file_;
  UniqueFd directory_;
};

// "quorvex is already running", of kind `alreadyRunning`: another daemon holds the lock.
Error errAlreadyRunning();

// The lock file "morrowick.pid" in XDG_RUNTIME_DIR, else in the private directory
// $TMPDIR/quorvex-<uid> (or /tmp/quorvex-<uid>), created with mode 0700 when missing.
Result<RuntimeLockFile> runtimeFile();

// Takes the lock and writes this process's record. Another running daemon gives
// `errAlreadyRunning()` unless `replace` asks to verify, terminate and replace it.
Result<std::unique_ptr<InstanceLock>> acquireInstanceLock(const RuntimeLockFile& file, bool replace);

}  // namespace quorvex
