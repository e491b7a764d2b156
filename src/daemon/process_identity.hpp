// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "daemon/instance_record.hpp"

namespace quorvex {

// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat).
Result<std::uint64_t> processStartTime(std::int64_t pid);
// Parses the text of a /proc/<pid>/stat file; the command name may hold ")" and blanks.
Result<std::uint64_t> parseProcessStartTime(std::string_view statText);

// The last element of a path, trailing slashes ignored: "/" for "///", "." for "".
std::string_view pathBaseName(std::string_view path);

// The target of /proc/self/exe without a trailing " (deleted)".
Result<std::string> currentExecutablePath();

// Whether the /proc/<pid>/exe target `link` names the recorded executable.
bool processExecutableMatches(std::string_view link, std::string_view executable, bool allowDeleted);

// True only when a live process other than this one has the recorded pid, start time,
// executable name and executable identity.
bool processMatchesRecord(const InstanceRecord& record);

// SIGTERM to the recorded process after checking once more that it is the one recorded.
Status terminateRecordedProcess(const InstanceRecord& record);
// Waits, in 50 ms steps, until the recorded process is gone.
Status waitForRecordedProcessExit(const InstanceRecord& record, std::chrono::milliseconds timeout);

}  // namespace quorvex
