// SPDX-License-Identifier: MIT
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
struct ProcFilesystem {
  std::string root = "/proc";
};

struct ProcessStat {
  std::int64_t ppid = 0;
  std::int64_t pgrp = 0;
  std::int64_t session = 0;
  std::int64_t ttyNr = 0;
  std::int64_t tpgid = 0;
};

struct ProcessCandidate {
  std::int64_t pid = 0;
  int depth = 0;
  std::string label;
  ProcessStat stat;
  bool hasStat = false;
};

using ChildrenLookup = std::function<std::vector<std::int64_t>(std::int64_t pid)>;
using LabelLookup = std::function<std::string(std::int64_t pid)>;
using StatLookup = std::function<std::optional<ProcessStat>(std::int64_t pid)>;

// The short lower-case name of the program running below process `pid` (a terminal's), or "".
std::string childProcessLabel(const ProcFilesystem& proc, std::int64_t pid);

// The breadth-first search below `root`, preferring the terminal's foreground process group.
std::string selectChildProcessLabel(std::int64_t root, const ChildrenLookup& childrenOf, const LabelLookup& labelOf,
                                    const StatLookup& statOf);
std::string foregroundProcessGroupLabel(const std::vector<ProcessCandidate>& candidates);

std::string processCommandName(const ProcFilesystem& proc, std::int64_t pid);
std::string processLabel(const std::vector<std::string>& arguments, std::string_view comm);
std::string commandLineLabel(const std::vector<std::string>& arguments);
std::string normalizeCommandLabel(std::string_view text, bool stripExtension);
std::string normalizeProcessName(std::string_view text);

Result<std::vector<std::int64_t>> procChildrenFile(const ProcFilesystem& proc, std::int64_t pid);
// Parent id -> its children in ascending order, from every process's stat; none when /proc
// cannot be listed.
std::optional<std::map<std::int64_t, std::vector<std::int64_t>>> procChildrenByPPIDMap(const ProcFilesystem& proc);
std::optional<ProcessStat> readProcessStat(const ProcFilesystem& proc, std::int64_t pid);

}  // namespace quorvex
