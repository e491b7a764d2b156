#include "daemon/instance_lock.hpp"

namespace quorvex {

// Placeholder until the instance lock lands; the daemon path refuses to run without it.
Result<std::string> runtimeFile() { return fail("instance lock is not built yet"); }

Result<std::unique_ptr<instanceLock>> acquireInstanceLock(const std::string&, bool) {
  return fail("instance lock is not built yet");
}

}  // namespace quorvex
