// SPDX-License-Identifier: MIT
#include "titles/process_label.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <set>

#include "common/read_file.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Finds a label for what runs below a process, from the files of a proc file system.
// childProcessLabel wraps the file readers in three lookups and passes them to
// selectChildProcessLabel, which walks the descendants breadth first and lets
// foregroundProcessGroupLabel choose among the labelled ones. A label comes from
// processCommandName, which reads the command line and the kernel's name, and from processLabel,
// which weighs the two. A process may vanish during the walk, so unreadable files yield empty
// results and the search goes on.
std::string processFile(const ProcFilesystem& proc, std::int64_t pid, std::string_view name) {
  std::string path = proc.root;
  path += '/';
  path += std::to_string(pid);
  path += '/';
  path += name;
  return path;
}

// The whole text must be one number, so "12x" and "" give nothing, and so does an overflow. A
// minus sign is accepted, which readProcessStat needs: the kernel writes a tpgid of -1 for a
// process without a terminal.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isDecimalName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at Unicode white space, dropping empty pieces.
std::vector<std::string_view> fields(std::string_view text) {
  // The pieces are views into the text, which must outlive them. While start is npos the scan
  // stands between two pieces.
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const bool space = isUnicodeSpace(decodeUtf8At(text, pos));
    if (space && start != std::string_view::npos) {
      pieces.push_back(text.substr(start, here - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = here;
    }
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

// The last path element, as a path base name is taken: trailing slashes ignored, "/" for slashes
// only.
std::string_view lastPathElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Without this return the search for the last slash would leave an empty name for the root.
  if (path == "/") return path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kernel cuts command names to 15 bytes, so a cut name still matches its executable.
bool commMatchesExecutable(std::string_view name, std::string_view exe) {
  // "gnome-terminal-" has exactly 15 bytes and matches "gnome-terminal-server". A shorter prefix
  // passes too, as "python" does for "python3".
  return name == exe || (name.size() <= 15 && exe.starts_with(name));
}

}  // namespace

std::string normalizeProcessName(std::string_view text) {
  const std::string_view trimmed = trimSpace(text);
  if (trimmed.empty()) return "";
  // The trim must come first, since comm ends in a line break that would otherwise hide the
  // suffix. " /opt/Foo.exe" followed by a line break goes to "Foo.exe", "Foo" and finally "foo".
  std::string_view base = lastPathElement(trimmed);
  if (base.size() >= 4 && base.ends_with(".exe")) base.remove_suffix(4);
  return dropControlCharacters(lowerCase(base));
}

std::string normalizeCommandLabel(std::string_view text, bool stripExtension) {
  std::string name = normalizeProcessName(text);
  if (stripExtension) {
    const std::size_t dot = name.rfind('.');
    // Just the last extension goes: "build.tar.gz" becomes "build.tar". A name like ".profile"
    // becomes empty, which commandLineLabel passes over.
    if (dot != std::string::npos) name.erase(dot);
  }
  return name;
}

std::string commandLineLabel(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return "";
  const std::string first = normalizeCommandLabel(arguments.front(), false);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = trimSpace(arguments[i]);
    // An argument without a slash is not taken for a path. For "python3 -u /srv/app/main.py" the
    // option is skipped and the script gives "main"; for "python3 main.py" the result stays
    // "python3".
    if (argument.empty() || argument.starts_with('-') || argument.find('/') == std::string_view::npos) continue;
    std::string label = normalizeCommandLabel(argument, true);
    if (!label.empty() && label != first) return label;
  }
  return first;
}

std::string processLabel(const std::vector<std::string>& arguments, std::string_view comm) {
  const std::string exe = arguments.empty() ? "" : normalizeCommandLabel(arguments.front(), false);
  const std::string name = normalizeProcessName(comm);
  // A kernel name that does not fit the executable means the process goes by another name, and
  // that one wins. When it fits, the command line is preferred, as it holds the uncut name and
  // perhaps a script.
  if (!name.empty() && (exe.empty() || !commMatchesExecutable(name, exe))) return name;
  std::string label = commandLineLabel(arguments);
  return label.empty() ? name : label;
}

std::string processCommandName(const ProcFilesystem& proc, std::int64_t pid) {
  std::vector<std::string> arguments;
  // An empty command line, as kernel threads have, leaves the arguments empty, so that comm alone
  // decides.
  if (auto cmdline = readWholeFile(processFile(proc, pid, "cmdline")); cmdline && !cmdline->empty()) {
    std::string_view rest = *cmdline;
    while (!rest.empty() && rest.back() == '\0') rest.remove_suffix(1);
    // Arguments are separated by NUL. The trailing ones are already gone, or the list would end in
    // an empty argument; empty arguments in the middle are kept.
    for (;;) {
      const std::size_t nul = rest.find('\0');
      arguments.emplace_back(rest.substr(0, nul));
      if (nul == std::string_view::npos) break;
      rest.remove_prefix(nul + 1);
    }
  }
  const auto comm = readWholeFile(processFile(proc, pid, "comm"));
  return processLabel(arguments, comm ? std::string_view(*comm) : std::string_view());
}

std::optional<ProcessStat> readProcessStat(const ProcFilesystem& proc, std::int64_t pid) {
  const auto content = readWholeFile(processFile(proc, pid, "stat"));
  if (!content) return std::nullopt;
  // The command name in parentheses may itself hold blanks and parentheses.
  const std::size_t close = content->rfind(')');
  if (close == std::string::npos || close + 2 >= content->size()) return std::nullopt;
  // Skips the parenthesis and the blank after it. From "7 (a) b) S 1 7 7 34816 7" this leaves "S 1
  // 7 7 34816 7": the state, then the five numbers stored below.
  const auto pieces = fields(std::string_view(*content).substr(close + 2));
  if (pieces.size() < 6) return std::nullopt;
  std::int64_t values[5];
  for (std::size_t i = 0; i < 5; ++i) {
    const auto value = parseDecimal(pieces[i + 1]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return ProcessStat{values[0], values[1], values[2], values[3], values[4]};
}

// An error and an empty list mean different things to childProcessLabel: an error makes it fall
// back to the scan, while an empty list is taken as "no children".
Result<std::vector<std::int64_t>> procChildrenFile(const ProcFilesystem& proc, std::int64_t pid) {
  const std::string path = processFile(proc, pid, "task/" + std::to_string(pid) + "/children");
  auto content = readWholeFile(path);
  if (!content) return std::unexpected(std::move(content).error());
  std::vector<std::int64_t> children;
  for (const auto piece : fields(*content)) {
    if (!isDecimalName(piece)) continue;
    const auto child = parseDecimal(piece);
    if (child && *child > 0) children.push_back(*child);
  }
  return children;
}

std::optional<std::map<std::int64_t, std::vector<std::int64_t>>> procChildrenByPPIDMap(const ProcFilesystem& proc) {
  DIR* directory = ::opendir(proc.root.c_str());
  if (directory == nullptr) return std::nullopt;
  std::map<std::int64_t, std::vector<std::int64_t>> children;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (!isDecimalName(name)) continue;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems do not report the entry type, so it has to be asked for separately.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isDirectory = ::fstatat(::dirfd(directory), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    const auto pid = parseDecimal(name);
    if (!isDirectory || !pid) continue;
    const auto stat = readProcessStat(proc, *pid);
    // A process that ended since readdir has no stat any more and is left out.
    if (stat && stat->ppid > 0) children[stat->ppid].push_back(*pid);
  }
  ::closedir(directory);
  // readdir promises no order. Sorting makes the walk, and with it the choice between equals,
  // repeatable.
  for (auto& [parent, list] : children) std::sort(list.begin(), list.end());
  return children;
}

std::string foregroundProcessGroupLabel(const std::vector<ProcessCandidate>& candidates) {
  std::int64_t foreground = 0;
  for (const auto& candidate : candidates) {
    // The first candidate with a terminal settles the foreground group for the whole list, so the
    // order of the candidates matters.
    if (candidate.hasStat && candidate.stat.ttyNr != 0 && candidate.stat.tpgid > 0) {
      foreground = candidate.stat.tpgid;
      break;
    }
  }
  if (foreground == 0) return "";
  const ProcessCandidate* winner = nullptr;
  for (const auto& candidate : candidates) {
    if (!candidate.hasStat || candidate.stat.pgrp != foreground) continue;
    // The group leader, whose pid equals the group id, wins at once. Otherwise the member nearest
    // the root is taken, and the earlier one on a tie: with group 40, pid 41 at depth 2 loses to
    // pid 42 at depth 1.
    if (candidate.pid == foreground) return candidate.label;
    if (winner == nullptr || candidate.depth < winner->depth) winner = &candidate;
  }
  return winner == nullptr ? "" : winner->label;
}

std::string selectChildProcessLabel(std::int64_t root, const ChildrenLookup& childrenOf, const LabelLookup& labelOf,
                                    const StatLookup& statOf) {
  if (root <= 0) return "";
  constexpr std::size_t kVisitLimit = 96;
  struct queued {
    std::int64_t pid;
    int depth;
  };
  std::deque<queued> queue{{root, 0}};
  // The root counts towards the limit and can never become its own descendant.
  std::set<std::int64_t> visited{root};
  std::vector<ProcessCandidate> labelled;
  // The limit is checked per process taken, so the last level may go somewhat past it.
  while (!queue.empty() && visited.size() < kVisitLimit) {
    const queued entry = queue.front();
    queue.pop_front();
    for (const std::int64_t child : childrenOf(entry.pid)) {
      // A pid seen before is not queued again, so the walk ends even if the lookups report a loop.
      if (child <= 0 || !visited.insert(child).second) continue;
      ProcessCandidate candidate{child, entry.depth + 1, labelOf(child), {}, false};
      if (const auto stat = statOf(child)) {
        candidate.stat = *stat;
        candidate.hasStat = true;
      }
      // A child without a label is no candidate but is still queued, so its own children are
      // reached.
      if (!candidate.label.empty()) labelled.push_back(candidate);
      queue.push_back({child, entry.depth + 1});
    }
  }
  std::string label = foregroundProcessGroupLabel(labelled);
  if (!label.empty()) return label;
  // Breadth-first order puts the shallowest labelled process in front.
  return labelled.empty() ? "" : labelled.front().label;
}

std::string childProcessLabel(const ProcFilesystem& proc, std::int64_t pid) {
  if (pid <= 0) return "";
  // The whole-/proc scan is the fall-back for kernels without children files, made at most once
  // per search.
  std::optional<std::optional<std::map<std::int64_t, std::vector<std::int64_t>>>> byParent;
  const ChildrenLookup childrenOf = [&](std::int64_t parent) -> std::vector<std::int64_t> {
    if (auto children = procChildrenFile(proc, parent)) return std::move(*children);
    // The outer optional tells whether the scan was made, the inner one whether it succeeded, so a
    // failed scan is not repeated for the next parent.
    if (!byParent) byParent = procChildrenByPPIDMap(proc);
    if (!*byParent) return {};
    const auto found = (*byParent)->find(parent);
    return found == (*byParent)->end() ? std::vector<std::int64_t>{} : found->second;
  };
  const LabelLookup labelOf = [&](std::int64_t child) { return processCommandName(proc, child); };
  const StatLookup statOf = [&](std::int64_t child) { return readProcessStat(proc, child); };
  return selectChildProcessLabel(pid, childrenOf, labelOf, statOf);
}

}  // namespace quorvex
