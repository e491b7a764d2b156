// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "titles/process_label.hpp"

namespace quorvex {

// A directory shaped like /proc holding only the processes a test describes.
class FakeProc {
 public:
  // C++ wants designated initializers in the order of declaration, so moving a field can break the
  // tests that name several.
  struct Process {
    std::int64_t pid = 0;
    std::int64_t ppid = 0;
    std::int64_t pgrp = 0;
    std::int64_t tty = 0;
    std::int64_t tpgid = -1;
    std::string comm = "proc";
    std::vector<std::string> cmdline;
    // Not derived from `ppid`: a test sets both sides, and may list a child that has no files.
    std::vector<std::int64_t> children;
    std::string rawStat;  // written as the stat file instead of one built from the fields
    bool withChildrenFile = true;
  };

  FakeProc() {
    // Process id and counter together keep test programs running side by side, and several objects
    // in one of them, out of each other's directories.
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("quorvex-fake-proc-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~FakeProc() { std::filesystem::remove_all(root_); }
  FakeProc(const FakeProc&) = delete;
  FakeProc& operator=(const FakeProc&) = delete;

  // Writes (or rewrites) one process's files.
  void add(const Process& p) {
    const auto directory = root_ / std::to_string(p.pid);
    // Without this, a file the new description leaves out, such as comm or children, would survive
    // from an earlier add.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "task" / std::to_string(p.pid));
    if (p.rawStat.empty()) {
      // `pgrp` is written twice, since the field after it is the session, and Process has none of
      // its own.
      std::ofstream(directory / "stat") << p.pid << " (" << p.comm << ") S " << p.ppid << ' ' << p.pgrp << ' ' << p.pgrp
                                        << ' ' << p.tty << ' ' << p.tpgid << " 4194560 0 0 0\n";
    } else {
      std::ofstream(directory / "stat") << p.rawStat;
    }
    if (!p.comm.empty()) std::ofstream(directory / "comm") << p.comm << '\n';
    std::ofstream cmdline(directory / "cmdline", std::ios::binary);
    // A zero byte ends each argument, as in the kernel's own cmdline; no arguments leave the file
    // empty.
    for (const auto& argument : p.cmdline) cmdline << argument << '\0';
    if (p.withChildrenFile) {
      std::ofstream children(directory / "task" / std::to_string(p.pid) / "children");
      for (const auto child : p.children) children << child << ' ';
    }
  }

  std::string root() const { return root_.string(); }
  ProcFilesystem filesystem() const { return ProcFilesystem{root_.string()}; }

 private:
  std::filesystem::path root_;
};

}  // namespace quorvex
