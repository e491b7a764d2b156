#pragma once

#include <memory>
#include <string>

#include "common/error.hpp"

namespace quorvex {

// The held single-instance lock; releasing it is explicit so the entry can report a failure.
class instanceLock {
 public:
  virtual ~instanceLock() = default;
  virtual Status Close() = 0;
};

// The lock file's path, preparing its private directory when needed.
Result<std::string> runtimeFile();
// Takes the lock; another running daemon gives an error of kind `alreadyRunning`
// ("quorvex is already running") unless `replace` asks to end it first.
Result<std::unique_ptr<instanceLock>> acquireInstanceLock(const std::string& path, bool replace);

}  // namespace quorvex
