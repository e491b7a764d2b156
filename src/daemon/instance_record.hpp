// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvex {

struct ExecutableId {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const ExecutableId&) const = default;
};

// The lock file's content: who holds the lock, identified well enough that a recycled pid or
// another program is never mistaken for the running daemon.
struct InstanceRecord {
  std::int64_t Version = 0;  // 1 for records this program writes; 0 for a legacy bare pid
  std::int64_t PID = 0;
  std::uint64_t StartTime = 0;  // field 22 of /proc/<pid>/stat
  std::string Executable;       // base name of the executable path
  std::optional<ExecutableId> ExecutableIdentity;
  bool operator==(const InstanceRecord&) const = default;
};

// `text` as a JSON string literal, quotes included. Invalid UTF-8 bytes become U+FFFD so the
// result is always valid JSON.
std::string quoteJsonString(std::string_view text);

// Compact JSON, keys in a fixed order, ending in a line feed.
std::string encodeInstanceRecord(const InstanceRecord& record);
// From the file's text: a JSON object with a positive "pid", else a bare positive decimal pid.
Result<InstanceRecord> decodeInstanceRecord(std::string_view text);

// Reads at most 4096 bytes from the start of the file.
Result<InstanceRecord> readInstanceRecord(int fd);
// Replaces the file's content with this process's record and syncs it.
Status writeInstanceRecord(int fd);

}  // namespace quorvex
