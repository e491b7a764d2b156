// SPDX-License-Identifier: MIT
#include "titles/process_label.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "titles/fake_proc.hpp"

extern char** environ;

// Processes are described with designated initializers that name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quorvex {
namespace {

constexpr std::int64_t kTty = 34817;  // /dev/pts/1

TEST(ProcessNames, NormalizeAndChooseTheShownName) {
  struct Case {
    std::vector<std::string> arguments;
    std::string comm;
    std::string label;
  };
  // An argument that is a path wins over the program and loses its last extension:
  // "/home/u/bin/sync_photos.py" gives "sync_photos". In the vim case "-R" is an option and
  // "notes" has no slash, so "/etc/hosts" is used. A comm that does not match the executable, such
  // as "Renamed", wins over it. ".hidden" would leave nothing once its extension is gone, so "sh"
  // stands. A lowercase ".exe" is dropped, while ".EXE" is kept and put in lower case.
  const Case cases[] = {
      {{"python3", "/home/u/bin/sync_photos.py"}, "python3\n", "sync_photos"},
      {{"/usr/bin/prog", "--flag"}, "Renamed\n", "renamed"},
      {{"-bash"}, "bash\n", "bash"},
      {{}, "GAME.EXE\n", "game.exe"},
      {{}, "game.exe\n", "game"},
      {{}, "", ""},
      {{"/usr/lib/firefox/firefox-bin", "-contentproc"}, "firefox-bin\n", "firefox-bin"},
      // The kernel cut the name to 15 bytes; it still matches the executable.
      {{"/opt/very-long-program-name", "/srv/data/archive.tar.gz"}, "very-long-progr\n", "archive.tar"},
      {{"vim", "-R", "notes", "/etc/hosts"}, "vim\n", "hosts"},
      {{"sh", "/tmp/.hidden"}, "sh\n", "sh"},
      {{"/usr/bin/node", "/srv/app/node"}, "node\n", "node"},
      {{"  /usr/bin/EVIL\nNAME  "}, "", "evilname"},
      {{"/"}, "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(processLabel(c.arguments, c.comm), c.label) << c.comm;
  }
  EXPECT_EQ(normalizeCommandLabel("archive.tar.gz", true), "archive.tar");
  EXPECT_EQ(normalizeCommandLabel(".bashrc", true), "");
  // Slashes at the end are dropped before the last part is taken, and a path of nothing but
  // slashes stays as one.
  EXPECT_EQ(normalizeProcessName("/usr/bin///"), "bin");
  EXPECT_EQ(normalizeProcessName("///"), "/");
  EXPECT_EQ(normalizeProcessName("\u00a0 \t"), "");
  EXPECT_EQ(normalizeProcessName("Setup.EXE"), "setup.exe");
}

// A chain of processes below a terminal, each with a label only where the table gives one.
std::string searchChain(int length, const std::map<std::int64_t, std::string>& labels) {
  // Process n has the one child n + 1 for n up to `length`, so a length of 150 gives processes 2
  // to 151 below the terminal, one to a level. With no stat for any of them there is no foreground
  // group, and the labels alone decide.
  return selectChildProcessLabel(
      1,
      [&](std::int64_t pid) {
        return pid <= length ? std::vector<std::int64_t>{pid + 1} : std::vector<std::int64_t>{};
      },
      [&](std::int64_t pid) {
        const auto found = labels.find(pid);
        return found == labels.end() ? std::string() : found->second;
      },
      [](std::int64_t) { return std::optional<ProcessStat>(); });
}

TEST(ProcessSearch, StopsTakingNewLevelsNearNinetySixProcesses) {
  EXPECT_EQ(searchChain(150, {{50, "shallow"}}), "shallow");
  EXPECT_EQ(searchChain(150, {{96, "edge"}}), "edge");
  // The chain reaches 151, so 140 exists; the search gives up before it and returns an empty
  // label.
  EXPECT_EQ(searchChain(150, {{140, "deep"}}), "");
  EXPECT_EQ(searchChain(0, {}), "");
  // The callbacks are null, so the search has to return for process 0 before it calls one.
  EXPECT_EQ(selectChildProcessLabel(0, nullptr, nullptr, nullptr), "");
}

TEST(ProcessSearch, ForegroundGroupLeaderWinsOverShallowerCandidates) {
  const auto candidate = [](std::int64_t pid, int depth, std::string label, std::int64_t pgrp, std::int64_t tty,
                            std::int64_t tpgid) {
    return ProcessCandidate{pid, depth, std::move(label), ProcessStat{1, pgrp, 1, tty, tpgid}, true};
  };
  // A shell running a pipeline whose leader is deeper than another member.
  const std::vector<ProcessCandidate> pipeline = {candidate(10, 1, "bash", 10, kTty, 30),
                                                  candidate(20, 2, "less", 30, kTty, 30),
                                                  candidate(30, 3, "git", 30, kTty, 30)};
  EXPECT_EQ(foregroundProcessGroupLabel(pipeline), "git");
  // Without the leader among them, the shallowest member of the group wins.
  const std::vector<ProcessCandidate> noLeader = {
      candidate(10, 1, "bash", 10, kTty, 31), candidate(21, 3, "deeper", 31, kTty, 31),
      candidate(20, 2, "first", 31, kTty, 31), candidate(22, 2, "second", 31, kTty, 31)};
  EXPECT_EQ(foregroundProcessGroupLabel(noLeader), "first");
  // No controlling terminal: no foreground group.
  EXPECT_EQ(foregroundProcessGroupLabel({candidate(10, 1, "bash", 10, 0, 10)}), "");
  EXPECT_EQ(foregroundProcessGroupLabel({}), "");
}

class FakeProcSearch : public ::testing::Test {
 protected:
  FakeProc proc;
};

TEST_F(FakeProcSearch, ForegroundEditorUnderAShell) {
  proc.add({.pid = 100, .ppid = 1, .comm = "foot", .cmdline = {"foot"}, .children = {200}});
  proc.add({.pid = 200,
            .ppid = 100,
            .pgrp = 200,
            .tty = kTty,
            .tpgid = 300,
            .comm = "bash",
            .cmdline = {"-bash"},
            .children = {300}});
  // Leads group 300, which `tpgid` names on both processes, so it beats the shell above it.
  // "notes.txt" has no slash and is not taken for the label.
  proc.add({.pid = 300,
            .ppid = 200,
            .pgrp = 300,
            .tty = kTty,
            .tpgid = 300,
            .comm = "vim",
            .cmdline = {"vim", "notes.txt"}});
  EXPECT_EQ(childProcessLabel(proc.filesystem(), 100), "vim");
}

TEST_F(FakeProcSearch, IdleShellShowsItself) {
  proc.add({.pid = 100, .ppid = 1, .comm = "foot", .cmdline = {"foot"}, .children = {200}});
  proc.add({.pid = 200,
            .ppid = 100,
            .pgrp = 200,
            .tty = kTty,
            .tpgid = 200,
            .comm = "zsh",
            .cmdline = {"zsh"},
            .children = {250}});
  // A background job in a group of its own.
  proc.add({.pid = 250, .ppid = 200, .pgrp = 250, .tty = kTty, .tpgid = 200, .comm = "rsync", .cmdline = {"rsync"}});
  EXPECT_EQ(childProcessLabel(proc.filesystem(), 100), "zsh");
}

TEST_F(FakeProcSearch, VanishedAndUnreadableProcessesArePassedOver) {
  proc.add({.pid = 100, .ppid = 1, .comm = "foot", .children = {150, 200}});
  // 150 is listed but gone; 200 has a stat line that does not parse.
  proc.add({.pid = 200, .ppid = 100, .comm = "", .cmdline = {}, .children = {300}, .rawStat = "200 (x"});
  proc.add({.pid = 300, .ppid = 200, .pgrp = 300, .comm = "htop", .cmdline = {"htop"}});
  EXPECT_EQ(childProcessLabel(proc.filesystem(), 100), "htop");
  EXPECT_EQ(childProcessLabel(proc.filesystem(), 0), "");
  EXPECT_EQ(childProcessLabel(proc.filesystem(), 999), "");
}

TEST_F(FakeProcSearch, WithoutChildrenFilesTheProcListingIsScanned) {
  proc.add({.pid = 100, .ppid = 1, .comm = "foot", .withChildrenFile = false});
  // Added before 210, so the ascending order expected below cannot come from the order of
  // creation.
  proc.add({.pid = 230, .ppid = 100, .pgrp = 230, .comm = "fish", .cmdline = {"fish"}, .withChildrenFile = false});
  proc.add(
      {.pid = 210, .ppid = 100, .pgrp = 210, .comm = "ssh", .cmdline = {"ssh", "host"}, .withChildrenFile = false});
  proc.add({.pid = 300, .ppid = 1, .pgrp = 300, .comm = "other", .withChildrenFile = false});
  // Children come in ascending order from the scan, so 210 is the first candidate.
  EXPECT_EQ(childProcessLabel(proc.filesystem(), 100), "ssh");
  const auto map = procChildrenByPPIDMap(proc.filesystem());
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->at(100), (std::vector<std::int64_t>{210, 230}));
  EXPECT_FALSE(procChildrenByPPIDMap(ProcFilesystem{proc.root() + "/missing"}).has_value());
}

TEST_F(FakeProcSearch, ReadsStatFieldsAfterTheLastParenthesis) {
  // The name here is "a) b (c)", with spaces and parentheses of its own, so the fields start after
  // the last closing one. The raw line also wins over `.ppid = 1`, hence the 17 below.
  proc.add({.pid = 400, .ppid = 1, .rawStat = "400 (a) b (c)) S 17 400 399 34817 -1 4194560 0 0"});
  const auto stat = readProcessStat(proc.filesystem(), 400);
  ASSERT_TRUE(stat.has_value());
  EXPECT_EQ(stat->ppid, 17);
  EXPECT_EQ(stat->pgrp, 400);
  EXPECT_EQ(stat->session, 399);
  EXPECT_EQ(stat->ttyNr, 34817);
  EXPECT_EQ(stat->tpgid, -1);
  // In turn: tpgid is missing, all fields are missing, pgrp is not a number, and there is no name
  // in parentheses.
  for (const char* raw : {"401 (a) S 1 2 3 4", "401 (a)", "401 (a) S 1 x 3 4 5", "401 no parenthesis"}) {
    proc.add({.pid = 401, .rawStat = raw});
    EXPECT_FALSE(readProcessStat(proc.filesystem(), 401).has_value()) << raw;
  }
}

// A real child process: our own process plays the terminal.
TEST(RealProc, LabelsAScriptRunningUnderThisProcess) {
  const auto directory = std::filesystem::temp_directory_path() / ("quorvex-proc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto script = directory / "sync_photos.sh";
  // The loop keeps the shell alive until it is killed, with a sleep as its own child that must not
  // win the label.
  std::ofstream(script) << "while :; do sleep 1; done\n";
  const std::string scriptPath = script.string();
  char shell[] = "sh";
  char* argv[] = {shell, const_cast<char*>(scriptPath.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // With group 0 the child leads a new group numbered like its own id. The kill of -child then
  // reaches the shell and its sleep, but not this test.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  // Has to be ASSERT: with `child` still 0, the kill below would go to this test's own group.
  ASSERT_EQ(posix_spawnp(&child, "sh", nullptr, &attributes, argv, environ), 0);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns once the new image is mapped, a moment before the kernel has put its
  // arguments in place: wait for them, as a terminal's child would long have them.
  const auto cmdlinePath = "/proc/" + std::to_string(child) + "/cmdline";
  // At most 500 tries of 2 ms, about a second of sleeping; after that the test goes on and the
  // label check decides.
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::ifstream cmdline(cmdlinePath);
    const std::string content((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (content.find("sync_photos") != std::string::npos) break;
    ::usleep(2000);
  }
  // Must come before the kill, while the shell is still running. A default ProcFilesystem reads
  // the real /proc.
  const std::string label = childProcessLabel(ProcFilesystem{}, ::getpid());
  ::kill(-child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::filesystem::remove_all(directory);
  EXPECT_EQ(label, "sync_photos");
}

}  // namespace
}  // namespace quorvex
