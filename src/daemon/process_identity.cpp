// SPDX-License-Identifier: MIT
#include "daemon/process_identity.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/read_file.hpp"
#include "common/unique_fd.hpp"

namespace quorvex {
namespace {

// Decides whether a recorded process is still the same running program, and signals it or waits
// for it on that basis. processMatchesRecord combines checks on the record itself, a probe with
// signal 0, the /proc exe link with the file behind it, and the start time from /proc stat. Both
// terminateRecordedProcess and waitForRecordedProcessExit go through it, so a pid reused by
// another process counts as gone, not as a target. The functions share no mutable state and read
// /proc afresh on each call.
constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr auto kExitPollInterval = std::chrono::milliseconds(50);

// readlink reports no truncation, so a result that fills the buffer may be cut short. Only a
// shorter one is accepted; a 256-byte target is therefore read again with 512 bytes.
Result<std::string> readLink(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (got < 0) return std::unexpected(Error::fromErrno("readlink " + path, errno));
    if (static_cast<std::size_t>(got) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(got));
    buffer.resize(buffer.size() * 2);
  }
}

bool endsWithDeleted(std::string_view link) {
  return link.size() >= kDeletedSuffix.size() && link.ends_with(kDeletedSuffix);
}

std::string procPath(std::int64_t pid, std::string_view entry) { return fmt::format("/proc/{}/{}", pid, entry); }

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string_view pathBaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Result<std::uint64_t> parseProcessStartTime(std::string_view statText) {
  // Searching from the right finds the parenthesis that closes the command name, as the fields
  // after it hold none.
  const auto close = statText.rfind(')');
  // substr throws when its start lies past the end. Text ending in ")" gives close + 2 == size + 1
  // and is refused here.
  if (close == std::string_view::npos || close + 2 > statText.size()) return fail("invalid process stat");
  std::string_view rest = statText.substr(close + 2);
  std::vector<std::string_view> fields;
  while (!rest.empty()) {
    std::size_t start = 0;
    while (start < rest.size() && isAsciiSpace(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !isAsciiSpace(rest[end])) ++end;
    if (end > start) fields.push_back(rest.substr(start, end - start));
    rest.remove_prefix(end);
  }
  if (fields.size() < 20) return fail("process stat is missing start time");
  // With the pid and command name cut off, index 0 holds field 3, so field 22 is at 22 - 3 = 19.
  const std::string_view field = fields[19];
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // from_chars stops at the first non-digit without an error: "12x" yields 12, and only the end
  // check refuses it.
  if (error != std::errc() || end != field.data() + field.size()) {
    const char* reason = error == std::errc::result_out_of_range ? "value out of range" : "invalid syntax";
    return std::unexpected(
        Error::wrap("parse process start time", Error(fmt::format("parsing \"{}\": {}", field, reason))));
  }
  return value;
}

Result<std::uint64_t> processStartTime(std::int64_t pid) {
  auto text = readWholeFile(procPath(pid, "stat"));
  if (!text) return std::unexpected(text.error());
  return parseProcessStartTime(*text);
}

Result<std::string> currentExecutablePath() {
  auto link = readLink("/proc/self/exe");
  if (!link) return link;
  if (endsWithDeleted(*link)) link->resize(link->size() - kDeletedSuffix.size());
  return link;
}

// Directories are ignored. For "/opt/quorvex (deleted)" against "/usr/bin/quorvex" the first
// comparison fails, and the names match only if allowDeleted lets the suffix be stripped.
bool processExecutableMatches(std::string_view link, std::string_view executable, bool allowDeleted) {
  if (pathBaseName(link) == pathBaseName(executable)) return true;
  if (endsWithDeleted(link)) {
    if (!allowDeleted) return false;
    link.remove_suffix(kDeletedSuffix.size());
  }
  return pathBaseName(link) == pathBaseName(executable);
}

bool processMatchesRecord(const InstanceRecord& record) {
  // To kill, zero and negative pids mean groups of processes, so they must never get that far.
  if (record.PID <= 0 || record.PID == ::getpid()) return false;
  if (record.StartTime == 0 || record.Executable.empty()) return false;
  // Version and identity must agree, which lets the checks below go by the presence of the
  // identity alone.
  if (record.Version == 1 && !record.ExecutableIdentity) return false;
  if (record.Version == 0 && record.ExecutableIdentity) return false;
  if (record.Version != 0 && record.Version != 1) return false;
  // Checked before the cast, which could otherwise turn a large value into some other process's
  // pid.
  if (record.PID > INT32_MAX) return false;
  const auto pid = static_cast<pid_t>(record.PID);
  // EPERM still proves that the process exists; it only may not be signalled by this user.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;

  const std::string exePath = procPath(record.PID, "exe");
  auto link = readLink(exePath);
  if (!link) return false;
  const bool deleted = endsWithDeleted(*link);
  const auto sameIdentity = [&](const struct stat& status) {
    return record.ExecutableIdentity->Device == static_cast<std::uint64_t>(status.st_dev) &&
           record.ExecutableIdentity->Inode == static_cast<std::uint64_t>(status.st_ino);
  };
  if (deleted) {
    struct stat status {};
    if (::stat(exePath.c_str(), &status) != 0) return false;
    // stat follows the exe link to the running file even after its name is gone. Without a
    // recorded identity, a link count of 0 has to prove the deletion, since a file can really be
    // named "x (deleted)".
    if (record.ExecutableIdentity ? !sameIdentity(status) : status.st_nlink != 0) return false;
    // The process may have exec'd between the two reads; the link must not have moved.
    auto again = readLink(exePath);
    if (!again || *again != *link) return false;
  } else if (record.ExecutableIdentity) {
    struct stat status {};
    if (::stat(exePath.c_str(), &status) != 0 || !sameIdentity(status)) return false;
  }
  if (!processExecutableMatches(*link, record.Executable, deleted)) return false;
  auto startTime = processStartTime(record.PID);
  return startTime && *startTime == record.StartTime;
}

Status terminateRecordedProcess(const InstanceRecord& record) {
  if (!processMatchesRecord(record)) return fail("refusing to terminate process because its identity changed");
  // ESRCH means the process exited between the check and the signal, which is the wanted outcome.
  if (::kill(static_cast<pid_t>(record.PID), SIGTERM) != 0 && errno != ESRCH) {
    return std::unexpected(Error::wrap("terminate previous quorvex", Error::fromErrno("kill", errno)));
  }
  return {};
}

Status waitForRecordedProcessExit(const InstanceRecord& record, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The match is tested before the deadline, so even a zero timeout succeeds if the process is
  // already gone.
  while (processMatchesRecord(record)) {
    if (std::chrono::steady_clock::now() >= deadline) return fail("previous quorvex did not exit within 2 seconds");
    std::this_thread::sleep_for(kExitPollInterval);
  }
  return {};
}

}  // namespace quorvex
