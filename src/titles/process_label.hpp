#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quorvex {

// Where process information is read from: the real /proc, or a directory of the same shape that
// a test fills with the processes it needs.
struct procFilesystem {
  std::string root = "/proc";
};

struct processStat {
  std::int64_t ppid = 0;
  std::int64_t pgrp = 0;
  std::int64_t session = 0;
  std::int64_t ttyNr = 0;
  std::int64_t tpgid = 0;
};

struct processCandidate {
  std::int64_t pid = 0;
  int depth = 0;
  std::string label;
  processStat stat;
  bool hasStat = false;
};

using childrenLookup = std::function<std::vector<std::int64_t>(std::int64_t pid)>;
using labelLookup = std::function<std::string(std::int64_t pid)>;
using statLookup = std::function<std::optional<processStat>(std::int64_t pid)>;

// The short lower-case name of the program running below process `pid` (a terminal's), or "".
std::string childProcessLabel(const procFilesystem& proc, std::int64_t pid);

// The breadth-first search below `root`, preferring the terminal's foreground process group.
std::string selectChildProcessLabel(std::int64_t root, const childrenLookup& childrenOf,
                                    const labelLookup& labelOf, const statLookup& statOf);
std::string foregroundProcessGroupLabel(const std::vector<processCandidate>& candidates);

std::string processCommandName(const procFilesystem& proc, std::int64_t pid);
std::string processLabel(const std::vector<std::string>& arguments, std::string_view comm);
std::string commandLineLabel(const std::vector<std::string>& arguments);
std::string normalizeCommandLabel(std::string_view text, bool stripExtension);
std::string normalizeProcessName(std::string_view text);

Result<std::vector<std::int64_t>> procChildrenFile(const procFilesystem& proc, std::int64_t pid);
// Parent id -> its children in ascending order, from every process's stat; none when /proc
// cannot be listed.
std::optional<std::map<std::int64_t, std::vector<std::int64_t>>> procChildrenByPPIDMap(
    const procFilesystem& proc);
std::optional<processStat> readProcessStat(const procFilesystem& proc, std::int64_t pid);

}  // namespace quorvex
