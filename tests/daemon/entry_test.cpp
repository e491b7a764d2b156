// SPDX-License-Identifier: MIT
// Runs the real quorvex binary (QUORVEX_BINARY) with a controlled environment: a fresh HOME and
// none of the caller's SWAYSOCK, XDG_* or MORROWICK_* variables unless a test sets them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/builtin_presets.hpp"
#include "child_modes.hpp"
#include "config/temp_directory.hpp"
#include "daemon/instance_record.hpp"
#include "daemon/preset_listing.hpp"
#include "ipc/protocol.hpp"
#include "support/fake_sway.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the daemon's program as a user's shell or session would and checks its exit status, its two
// output streams, its memory and the files it leaves behind. Most tests go through
// EntryTest::run(), which builds a small environment and waits in runQuorvex() until the program
// has ended. Tests that need a daemon that keeps running spawn it without standard descriptors and
// follow it through the fake Sway, its lock file and /proc. Those tests must end and reap the
// child themselves.
struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the process's largest resident set
};

// Starts the binary with exactly `environment`, stdin on /dev/null, and collects both output
// streams until it exits (killed after 20 s so that a hang fails the test instead of CI).
RunResult runQuorvex(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
  const char* binary = std::getenv("QUORVEX_BINARY");
  RunResult result;
  if (binary == nullptr) {
    ADD_FAILURE() << "QUORVEX_BINARY is not set";
    return result;
  }
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the original pipe ends out of the started program. It gets only the copies
  // made by dup2 below, which do not carry the flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

  std::vector<std::string> argvStrings{binary};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once argvStrings is complete. Adding another string could move the
  // others and leave earlier pointers dangling. The environment below is built in the same two
  // steps for the same reason.
  for (std::string& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, binary, &actions, nullptr, argv.data(), envp.data());
  // The write ends are closed here as soon as the child has its own. A read reports the end of a
  // stream only when no writer is left, so with a copy still open in this process the loop below
  // would run until its deadline.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawned != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ADD_FAILURE() << "posix_spawn failed: " << spawned;
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Both streams are watched together. If one were read to its end first, a child that filled the
  // other pipe would block on writing and never finish.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    // Computed anew on each turn from a fixed deadline, so a program that keeps printing cannot
    // stretch the 20 seconds.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll() skips entries with a negative descriptor and sets their revents to 0, so a
        // finished stream drops out while the other is still read. The loop ends when `open`
        // reaches 0.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int wstatus = 0;
  struct rusage usage {};
  // wait4 reaps the child and gives the resource usage of that one process, whereas getrusage for
  // children would give the largest over all children waited for so far. It also runs after a
  // kill, so no zombie stays behind.
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peakKilobytes = usage.ru_maxrss;
  EXPECT_FALSE(killed) << "quorvex did not finish within 20 s";
  // The shell's convention for signals: a run ended by SIGKILL, signal 9, gives 128 + 9 = 137,
  // which cannot be mistaken for the statuses 0, 1 and 2 expected here.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

// Directories are listed as well as files, so an empty result means that nothing at all was
// created, not even an empty folder.
std::vector<std::string> filesUnder(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    files.push_back(entry.path().string());
  }
  return files;
}

class EntryTest : public ::testing::Test {
 protected:
  // presetListing() is evaluated in the test process and compared with what the program prints, so
  // the built-in presets have to be registered here too.
  static void SetUpTestSuite() { registerBuiltinPresets(); }

  // The environment of a user with an empty home and no Sway; tests add what they need.
  std::map<std::string, std::string> environment() const { return {{"HOME", home_.path()}}; }

  RunResult run(const std::vector<std::string>& arguments) const { return runQuorvex(arguments, environment()); }
  // Values in `extra` replace those of the basic environment, so a test can also blank HOME by
  // passing it as empty.
  RunResult run(const std::vector<std::string>& arguments, std::map<std::string, std::string> extra) const {
    std::map<std::string, std::string> env = environment();
    for (auto& [name, value] : extra) env[name] = value;
    return runQuorvex(arguments, env);
  }

  std::string defaultConfig() const { return home_.path() + "/.config/quorvex/config.toml"; }
  // The name is the same each time, so within one test a later call replaces the earlier file and
  // returns the same path.
  std::string writeConfig(std::string_view toml) const { return scratch_.write("config.toml", toml); }

  testing::TempDirectory home_;
  testing::TempDirectory scratch_;
};

TEST_F(EntryTest, ListPresetsNeedsNoSocketAndPrintsTheRegistry) {
  const RunResult result = run({"--list-presets"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, presetListing());
  EXPECT_THAT(result.out, HasSubstr("aurora\n"));
}

// Listing still reads the configuration, since "mine" exists only there, but it does not look up
// the chosen preset: "nope" would otherwise end the run with status 2. The option is also written
// with a single dash, which is accepted like two.
TEST_F(EntryTest, ListPresetsIncludesCustomAnimationsAndIgnoresAnUnknownPreset) {
  const std::string config = writeConfig("[animation.mine]\nframes = [\"*\"]\n");
  const RunResult result = run({"--preset", "nope", "--config", config, "-list-presets"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\nmine\n"));
}

TEST_F(EntryTest, HelpGoesToStandardErrorWithStatusZero) {
  for (const std::string flag : {"-h", "-help", "--help"}) {
    // The path from the environment is shown as the default of --config. Its quotation mark has to
    // come out escaped, or the quoted default would seem to end in the middle of the path.
    const RunResult result = run({flag}, {{"QUORVEX_CONFIG", "/etc/q\"x.toml"}});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, StartsWith("Usage of quorvex:\n  --check-config\n"));
    EXPECT_THAT(result.err, HasSubstr("TOML config path (default \"/etc/q\\\"x.toml\")\n"));
  }
}

TEST_F(EntryTest, VersionGoesToStandardOutputBeforeAnyMode) {
  // Neither the configuration (here broken) nor another mode runs: packagers and bug reports ask
  // for the version of a program whatever its surroundings.
  const std::string broken = writeConfig("[[[");
  // The broken file is in the environment of every run and would end any mode that loads it with
  // status 2. The row with --init-config names a file that does not exist yet, so the check after
  // the loop can tell whether that mode ran.
  const std::vector<std::string> runs[] = {
      {"--version"},
      {"-version"},
      {"--version=true"},
      {"--init-config", "--config", scratch_.file("new.toml"), "--version"},
      {"--list-presets", "--version", "--config", broken},
  };
  for (const auto& arguments : runs) {
    const RunResult result = run(arguments, {{"QUORVEX_CONFIG", broken}});
    EXPECT_EQ(result.status, 0) << arguments.back();
    EXPECT_EQ(result.out, "quorvex " QUORVEX_VERSION "\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(scratch_.file("new.toml")));

  // A switch may be given a value, and false leaves the mode off. The run then goes on to the
  // other mode, without the broken file this time.
  const RunResult off = run({"--version=false", "--list-presets"});
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.out, presetListing());
}

// The complaint must come first and the usage directly after it, both on standard error. Standard
// output stays empty, so a script reading it gets nothing it could take for a result.
TEST_F(EntryTest, BadOptionsExitTwoWithOneComplaintAndTheUsage) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "option provided but not defined: --bogus\n"},
      {{"--fps", "abc"}, "invalid value \"abc\" for option --fps: parse error\n"},
      {{"--fps"}, "option needs an argument: --fps\n"},
      {{"--replace=perhaps"}, "invalid boolean value \"perhaps\" for --replace: parse error\n"},
      {{"---x"}, "bad option syntax: ---x\n"},
  };
  for (const auto& [arguments, complaint] : cases) {
    const RunResult result = run(arguments);
    EXPECT_EQ(result.status, 2) << complaint;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, StartsWith(complaint + "Usage of quorvex:\n"));
  }
}

TEST_F(EntryTest, InitConfigCreatesTheDefaultFileOnceAndNeverOverwrites) {
  const RunResult first = run({"--init-config"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "Created " + defaultConfig() + "\n");
  EXPECT_EQ(first.err, "");
  // The text is kept from the first run so that the second can be shown to have left the file
  // exactly as it was, in addition to failing with status 1.
  const std::string written = testing::readFile(defaultConfig());
  EXPECT_THAT(written, StartsWith("[settings]\nfps = 25\n"));

  const RunResult second = run({"--init-config"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err,
            "Unable to initialize config " + defaultConfig() + ": " + defaultConfig() + " already exists\n");
  EXPECT_EQ(testing::readFile(defaultConfig()), written);
}

TEST_F(EntryTest, InitConfigPathComesFromTheOptionThenTheEnvironment) {
  const std::string xdg = scratch_.path() + "/xdg";
  // The trailing slashes of XDG_CONFIG_HOME are dropped, so the message shows a single slash
  // before "quorvex". The runs below add one source at a time: QUORVEX_CONFIG wins over
  // XDG_CONFIG_HOME, and --config wins over QUORVEX_CONFIG.
  RunResult result = run({"--init-config"}, {{"XDG_CONFIG_HOME", xdg + "//"}});
  EXPECT_EQ(result.out, "Created " + xdg + "/quorvex/config.toml\n");

  result = run({"--init-config"}, {{"XDG_CONFIG_HOME", xdg}, {"QUORVEX_CONFIG", scratch_.file("env.toml")}});
  EXPECT_EQ(result.out, "Created " + scratch_.file("env.toml") + "\n");

  result = run({"-init-config", "-config=" + scratch_.file("opt.toml")}, {{"QUORVEX_CONFIG", scratch_.file("x")}});
  EXPECT_EQ(result.out, "Created " + scratch_.file("opt.toml") + "\n");

  // An existing file is not parsed in this mode, so an invalid one only means "already exists".
  const std::string broken = writeConfig("[[[");
  result = run({"--init-config", "--config", broken});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr(broken + " already exists\n"));

  // With HOME empty and no other source there is no path to build. The message therefore has
  // nothing between "config" and the colon, and the status is 1, as for other failures of this
  // mode.
  result = run({"--init-config"}, {{"HOME", ""}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Unable to initialize config : config path is empty\n");
}

// These are errors of loading: the file cannot be turned into settings, so even --list-presets
// stops with 2. A value that loads but is out of bounds is treated differently, as
// WarningsAreSaidAndTheRunGoesOn shows, where the list is still printed.
TEST_F(EntryTest, ConfigurationErrorsExitTwoBeforeAnyMode) {
  const std::pair<std::string, std::string> cases[] = {
      {"[settings]\nfps = \"fast\"\n", "settings.fps: expected a floating-point number, got text (line 2, column 7)"},
      {"[showcase]\n", "obsolete [showcase] config section; rename it to [rotation]"},
      {"[audio]\nbackend = \"parec\"\n", "audio.backend is not supported; parec is the only production audio backend"},
  };
  for (const auto& [toml, message] : cases) {
    const std::string config = writeConfig(toml);
    const RunResult result = run({"--list-presets"}, {{"QUORVEX_CONFIG", config}});
    EXPECT_EQ(result.status, 2) << toml;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Unable to load config " + config + ": " + message + "\n");
  }
}

// Files that would crash, hang or exhaust a loader that trusts them: each is refused with its
// message and status 2, in little memory, before any mode runs. A hang is caught by the runner's
// 20 s kill. Memory is counted above what the same binary needs to print its version, since a
// sanitizer build starts tens of megabytes higher than a plain one.
TEST_F(EntryTest, HostileConfigurationFilesAreRefusedCheaply) {
  const long floorKilobytes = run({"--version"}).peakKilobytes;
  ASSERT_GT(floorKilobytes, 0);
  const std::string fifo = scratch_.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string deepKey = "a";
  std::string deepInline = "x = ";
  // Far more levels than the 64 allowed, so a loader that recursed once per level would use up its
  // stack or a lot of memory. deepKey serves twice, as a dotted key and between brackets as a
  // table header. The inline tables are never closed, so the refusal cannot depend on seeing the
  // end of the text.
  for (int i = 0; i < 40000; ++i) {
    deepKey += ".a";
    deepInline += "{a=";
  }
  const std::string tooDeep = "config nests tables, keys or arrays more than 64 levels deep";
  struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> arguments;
    std::string error;
  };
  // Each row would defeat a loader in its own way: /dev/zero never ends, opening a FIFO for
  // reading normally blocks until a writer appears, and 2 MiB of comment is valid TOML but twice
  // the limit of 1048576 bytes. The first two are refused for what they are, before their contents
  // matter.
  const Case cases[] = {
      {"dotted key 40000 deep", scratch_.write("deep-key.toml", deepKey + " = 1\n"), {"--list-presets"}, tooDeep},
      {"table header 40000 deep",
       scratch_.write("deep-header.toml", "[" + deepKey + "]\n"),
       {"--list-presets"},
       tooDeep},
      {"arrays 40000 deep",
       scratch_.write("deep-array.toml", "x = " + std::string(40000, '[')),
       {"--list-presets"},
       tooDeep},
      {"inline tables 40000 deep", scratch_.write("deep-inline.toml", deepInline), {"--list-presets"}, tooDeep},
      {"device", "/dev/zero", {"--list-presets"}, "not a regular file"},
      {"FIFO without a writer", fifo, {"--list-presets"}, "not a regular file"},
      {"directory", scratch_.path(), {"--list-presets"}, "not a regular file"},
      {"2 MiB",
       scratch_.write("large.toml", std::string(2 * 1024 * 1024, '#')),
       {"--list-presets"},
       "larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"--config", c.path};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Unable to load config " + c.path + ": " + c.error + "\n");
    // Both figures are in kilobytes, so the allowance is 50 MiB above the run that printed the
    // version.
    EXPECT_LT(result.peakKilobytes - floorKilobytes, 50 * 1024);
  }

  // A width no renderer should allocate for is refused by validation, like its neighbours.
  const std::string wide = writeConfig("[settings]\nmax_art_columns = 10000000000\n");
  // Run without --list-presets, because that mode prints the bounds problem and still ends with 0.
  // Column 19 is where the value starts, after the 15 letters of the key and the " = ".
  const RunResult result = run({"--config", wide});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, wide + ":2:19: settings.max_art_columns: maximum art columns must be at most 4096 (got 10000000000)\n");
  EXPECT_LT(result.peakKilobytes - floorKilobytes, 50 * 1024);
}

TEST_F(EntryTest, FrameRateFromOptionEnvironmentOrFile) {
  // Each refusal names where the rate came from, so the user knows what to mend.
  constexpr std::string_view kFps = "settings.fps: frames per second must be between 1 and 60";
  // This message means that the frame rate was accepted: the run got past validation and stopped
  // only for want of a socket. Both outcomes end with status 2, so the text alone tells them
  // apart.
  constexpr std::string_view kNoSocket = "SWAYSOCK is not set; pass --socket or start from Sway\n";
  const std::string tooFast = writeConfig("[settings]\nfps = 61\n");
  const std::string fromFile = fmt::format("{}:2:7: {} (got 61)\n", tooFast, kFps);
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string message;
  };
  // The option is preferred to MORROWICK_FPS, and that to the file, but a source counts only if it
  // is usable. An option of 0 or -5 is passed over, so with "--fps 0" and the variable at 0 the
  // variable is blamed. Text that is not a plain number, such as "1_0", "abc" or " 30", is ignored
  // and the next source decides. "inf" and "nan" do parse as numbers, and are then refused by the
  // bounds.
  const Case cases[] = {
      {{}, {}, std::string(kNoSocket)},
      {{"--fps", "61"}, {}, fmt::format("--fps: {} (got 61)\n", kFps)},
      {{"--fps", "60"}, {}, std::string(kNoSocket)},
      {{"--fps", "0"}, {{"MORROWICK_FPS", "0"}}, fmt::format("MORROWICK_FPS: {} (got 0)\n", kFps)},
      {{}, {{"MORROWICK_FPS", "inf"}}, fmt::format("MORROWICK_FPS: {} (got inf)\n", kFps)},
      {{}, {{"MORROWICK_FPS", "nan"}}, fmt::format("MORROWICK_FPS: {} (got nan)\n", kFps)},
      {{}, {{"MORROWICK_FPS", "1_0"}}, std::string(kNoSocket)},
      {{"--config", tooFast}, {}, fromFile},
      {{"--config", tooFast, "--fps", "-5"}, {{"MORROWICK_FPS", "30"}}, std::string(kNoSocket)},
      {{"--config", tooFast, "--fps", "30"}, {{"MORROWICK_FPS", "90"}}, std::string(kNoSocket)},
      {{"--config", tooFast}, {{"MORROWICK_FPS", "abc"}}, fromFile},
      {{"--config", tooFast}, {{"MORROWICK_FPS", " 30"}}, fromFile},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.arguments, c.environment);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message) << ::testing::PrintToString(c.arguments) << " "
                                     << ::testing::PrintToString(c.environment);
    EXPECT_EQ(result.out, "");
  }
}

// Shows that the rules hold for values read from a file and that the message points to the value's
// line and column. The largest 64-bit number is positive and so looks valid as a hold time, but
// added to the default blend time it overflows, so it is refused.
TEST_F(EntryTest, ValidationMendsRejectOverflowingValues) {
  // Where in the file (after the path), key, rule and value.
  const std::pair<std::string, std::string> cases[] = {
      {"[settings]\nmotion = 1e308\n", ":2:10: settings.motion: motion must be greater than 0 (got 1e+308)\n"},
      {"[settings]\nfps = nan\n", ":2:7: settings.fps: frames per second must be between 1 and 60 (got nan)\n"},
      {"[settings]\nrotation_hold_frames = 9223372036854775807\n",
       ":2:24: settings.rotation_hold_frames: rotation hold/blend frames must be greater than 0 "
       "(got 9223372036854775807)\n"},
      {"[settings]\ntitle_markup = \"yes\"\n",
       ":2:16: settings.title_markup: title markup must be auto, on or off (got \"yes\")\n"},
      {"[indicators]\npinned = \"\"\n",
       ":2:10: indicators.pinned: application indicator glyphs must each contain exactly one Unicode character "
       "(got \"\")\n"},
  };
  for (const auto& [toml, message] : cases) {
    const std::string config = writeConfig(toml);
    // Two ways into a real run are tried. The socket does not exist, yet the configuration is what
    // gets reported, so validation comes before any attempt to reach Sway.
    for (const std::string mode : {"--socket=/nowhere", "--preview"}) {
      const RunResult result = run({"--config", config, mode});
      EXPECT_EQ(result.status, 2) << toml << mode;
      EXPECT_EQ(result.err, config + message) << mode;
    }
  }
}

// This mode gathers problems where a normal start stops at a loading error. Problems go to
// standard error and the one-line summary to standard output. Only errors make the status 2; a
// file with nothing but warnings still ends with 0.
TEST_F(EntryTest, CheckConfigSaysEveryProblemWhereItIs) {
  struct Case {
    std::string name;
    std::string toml;  // empty: no file at all
    std::vector<std::string> more;
    std::map<std::string, std::string> environment;
    int status;
    std::string err;  // "@" stands for the file's path
    std::string summary;
  };
  // In the row with every error, the problems found while reading come first, by line: 2, 6 and 9.
  // The bounds follow, again by line: 3 and 5. Four of the five are errors and the unknown key
  // "fil" is the warning. A value that could not be read is not checked against its bounds as
  // well, so motion appears once.
  const Case cases[] = {
      {"clean", "[settings]\nfps = 30\n", {}, {}, 0, "", "@: ok\n"},
      {"no file", "", {}, {}, 0, "", "@ (no such file: the built-in defaults): ok\n"},
      {"warnings only: unknown key, table and preset, each with the closest known name",
       "[settings]\nfsp = 30\n[setting]\nfps = 1\n[rotation]\npresets = [\"comet\", \"wavee\"]\n",
       {},
       {},
       0,
       "@:2:7: settings.fsp: unknown key, ignored; did you mean \"fps\"?\n"
       "@:3:1: setting: unknown table, ignored; did you mean \"settings\"?\n"
       "@:6:21: rotation.presets[1]: unknown preset \"wavee\", left out of the rotation; did you mean \"wave\"?\n",
       "@: 0 errors, 3 warnings\n"},
      {"every error, not just the first, in the file's order, then the bounds",
       "[settings]\nmotion = \"fast\"\nfps = 0\n[audio]\nsensitivity = 11\nbackend = \"parec\"\n"
       "[animation.mine]\nframes = [\"*\"]\nfil = true\n",
       {},
       {},
       2,
       "@:2:10: settings.motion: expected a floating-point number, got text\n"
       "@:6:11: audio.backend: audio.backend is not supported; parec is the only production audio backend\n"
       "@:9:7: animation.mine.fil: unknown key, ignored; did you mean \"fill\"?\n"
       "@:3:7: settings.fps: frames per second must be between 1 and 60 (got 0)\n"
       "@:5:15: audio.sensitivity: audio sensitivity must be greater than 0 and at most 10 (got 11)\n",
       "@: 4 errors, 1 warning\n"},
      {"no known preset at all", "[rotation]\npresets = [\"x\"]\n", {}, {}, 0,
       "@:2:12: rotation.presets[0]: unknown preset \"x\", left out of the rotation\n"
       "@:2:11: rotation.presets: no preset of the list is known, so the built-in rotation plays\n",
       "@: 0 errors, 2 warnings\n"},
      {"syntax", "[settings\n", {}, {}, 2, "@:1:10: Error while parsing table header: expected ']', saw '\\n'\n",
       "@: 1 error, 0 warnings\n"},
      {"the frame rate from the command line and the environment, as the daemon takes it",
       "[settings]\nfps = 30\n", {"--fps", "90"}, {}, 2,
       "--fps: settings.fps: frames per second must be between 1 and 60 (got 90)\n", "@: 1 error, 0 warnings\n"},
      {"MORROWICK_FPS", "", {}, {{"MORROWICK_FPS", "0"}}, 2,
       "MORROWICK_FPS: settings.fps: frames per second must be between 1 and 60 (got 0)\n",
       "@ (no such file: the built-in defaults): 1 error, 0 warnings\n"},
  };
  const auto withPath = [](std::string text, const std::string& path) {
    // The search goes on behind the inserted path, not at its start, so an "@" within the path
    // itself is left alone and cannot make the loop run forever.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + path.size())) {
      text.replace(at, 1, path);
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty text means that no file is written, and the path then names one that does not
    // exist. The summary has to say that the built-in defaults were checked.
    const std::string path = c.toml.empty() ? scratch_.file("absent.toml") : writeConfig(c.toml);
    std::vector<std::string> arguments{"--check-config", "--config", path};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const RunResult result = run(arguments, c.environment);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, withPath(c.err, path));
    EXPECT_EQ(result.out, withPath(c.summary, path));
  }
}

TEST_F(EntryTest, WarningsAreSaidAndTheRunGoesOn) {
  const std::string config = writeConfig("[settings]\nfsp = 30\n");
  const std::string warning = config + ":2:7: settings.fsp: unknown key, ignored; did you mean \"fps\"?\n";
  RunResult result = run({"--config", config});
  // The status comes from the missing socket, not from the warning. The second line of the
  // expected text shows that the run went on after the unknown key.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, warning + "SWAYSOCK is not set; pass --socket or start from Sway\n");
  // The shell completions list presets through --list-presets: it lists them whatever the file's
  // settings, and still says what is wrong.
  const std::string invalid = writeConfig("[settings]\nfps = 0\n");
  result = run({"--config", invalid, "--list-presets"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, presetListing());
  EXPECT_EQ(result.err, invalid + ":2:7: settings.fps: frames per second must be between 1 and 60 (got 0)\n");
}

TEST_F(EntryTest, OutsideTextInMessagesCannotBreakTheLineOrDriveTheTerminal) {
  const std::string hostileName = "bad\nname\x1b[2J\u009b31m";
  const std::string hostilePath = scratch_.write(hostileName + ".toml", "[[[");
  const std::string quotedPath = quoteForMessage(hostilePath);
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--config", hostilePath, "--list-presets"},
       "Unable to load config " + quotedPath + ": Error while parsing key: expected bare key starting "
       "character or string delimiter, saw '[' (line 1, column 3)\n"},
      {{"--init-config", "--config", hostilePath},
       "Unable to initialize config " + quotedPath + ": " + quotedPath + " already exists\n"},
      {{"--preset", hostileName, "--socket=/nowhere"},
       "Unknown animation preset: \"bad\\nname\\x1b[2J\\u009b31m\"\nAvailable:\n"},
      {{"--bogus\x1b[2J"}, "option provided but not defined: \"--bogus\\x1b[2J\"\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, c.arguments.front() == "--init-config" ? 1 : 2);
    // Only the beginning is compared, because the usage may follow the complaint. The search for
    // the escape character below covers the whole of standard error, so the rest must not contain
    // one either.
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << c.arguments.front();
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
  }
}

TEST_F(EntryTest, AStrayWordIsAMistakeNotAPreset) {
  // The stray word is the last argument in each row, so arguments.back() is what the message must
  // quote. "--" ends the options but does not make the word after it acceptable, and a lone "-"
  // counts as a word too.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"comet"}, {"--replace", "comet"}, {"--", "comet"}, {"-"}}) {
    const RunResult result = run(arguments, {{"SWAYSOCK", "/nowhere"}});
    EXPECT_EQ(result.status, 2) << arguments.back();
    EXPECT_THAT(result.err, StartsWith("unexpected argument: \"" + arguments.back() + "\"\nUsage of quorvex:\n"));
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(EntryTest, UnknownPresetListsTheAvailableOnes) {
  // The complaint goes to standard error and the list to standard output, so the names can still
  // be read by another program. A suggestion is added only for a name close to a known one:
  // "wavee" gets "wave", while "nope" gets none.
  RunResult result = run({"--preset", "nope"}, {{"SWAYSOCK", "/nowhere"}});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Unknown animation preset: nope\nAvailable:\n");
  EXPECT_EQ(result.out, presetListing());

  result = run({"--preset", "wavee"}, {{"SWAYSOCK", "/nowhere"}});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Unknown animation preset: wavee\nDid you mean \"wave\"?\nAvailable:\n");
  EXPECT_EQ(result.out, presetListing());

  // No socket is given here, and still the preset is reported, so the preset is looked up first.
  // This is why the missing socket can stand for "the preset was accepted" in the runs below.
  result = run({}, {{"MORROWICK_ANIMATION", "nope"}});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, StartsWith("Unknown animation preset: nope\n"));

  // An explicitly empty --preset selects the rotation over the environment's choice.
  result = run({"--preset="}, {{"MORROWICK_ANIMATION", "nope"}});
  EXPECT_EQ(result.err, "SWAYSOCK is not set; pass --socket or start from Sway\n");

  // A preset defined in the file counts as known when chosen by name, so the configuration has to
  // be loaded before the preset is looked up.
  const std::string config = writeConfig("[animation.mine]\nframes = [\"*\"]\n");
  result = run({"--preset", "mine", "--config", config});
  EXPECT_EQ(result.err, "SWAYSOCK is not set; pass --socket or start from Sway\n");
}

TEST_F(EntryTest, LockFailuresExitOne) {
  // A Sway that answers is needed because it is contacted before the lock is touched. Without one
  // the run would end with the message about reaching Sway.
  FakeSway sway;
  RunResult result = run({"--socket", sway.socketPath()}, {{"XDG_RUNTIME_DIR", scratch_.file("missing")}});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, StartsWith("Unable to acquire instance lock: "));

  // XDG_RUNTIME_DIR is not set in this run, so the place for the lock is derived from TMPDIR
  // instead. That is a regular file, in which no directory can be made, and the failure is
  // reported as one of preparing the lock, not of acquiring it.
  const std::string notADirectory = scratch_.write("file", "");
  result = run({"--socket", sway.socketPath()}, {{"TMPDIR", notADirectory}});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, StartsWith("Unable to prepare instance lock: "));
}

// A file that cannot be opened gives an empty string, so the lock file can be polled before it
// exists.
std::string readFileOrEmpty(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The daemon started as `exec` from a session that closed every standard descriptor; returns its pid.
pid_t spawnWithoutStandardDescriptors(const std::string& runtimeDirectory, const std::vector<std::string>& arguments) {
  const char* binary = std::getenv("QUORVEX_BINARY");
  if (binary == nullptr) {
    ADD_FAILURE() << "QUORVEX_BINARY is not set";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
  // The only variable the daemon gets. It puts the lock into the directory the test inspects, and
  // everything else has to come from the arguments.
  std::string runtime = "XDG_RUNTIME_DIR=" + runtimeDirectory;
  std::vector<std::string> argvStrings{binary};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);
  char* envp[] = {runtime.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, binary, &actions, nullptr, argv.data(), envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Returns the raw wait status, which callers take apart with WIFEXITED and WEXITSTATUS. An orderly
// end after SIGTERM can thus be told from a death by that signal.
int terminateAndReap(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST_F(EntryTest, ClosedStandardDescriptorsAreNeverTakenByTheLock) {
  FakeSway sway;
  const pid_t pid = spawnWithoutStandardDescriptors(scratch_.path(), {"--socket", sway.socketPath(), "--preset", "aurora"});
  ASSERT_GT(pid, 0);

  // Once it subscribes, the lock is taken and the loop (which stops in order on SIGTERM) runs.
  EXPECT_TRUE(sway.waitForSubscribers(1));
  // The closing brace shows that the record was written to its end, not merely that the file
  // exists.
  EXPECT_NE(readFileOrEmpty(scratch_.file("morrowick.pid")).find('}'), std::string::npos);
  // The system gives a new file the lowest free descriptor, so a program started with 0 to 2
  // closed would get its lock file or a socket as standard output or error. Anything printed later
  // would then land in it. Finding /dev/null on all three shows that the numbers were filled
  // before anything else was opened.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(fmt::format("/proc/{}/fd/{}", pid, fd), error), "/dev/null") << fd;
  }
  const int status = terminateAndReap(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(EntryTest, ErrorsWithNowhereToGoLeaveALockThatReplaceTakesOver) {
  // Without its standard descriptors and with every title command timing out, the daemon has
  // errors to say and nowhere to say them: they must not land in its lock file.
  FakeSway sway;
  // Commands that set titles are left without an answer, so each one runs into the daemon's
  // timeout and produces an error message.
  sway.setFault(message_type::runCommand, FakeFault::stall);
  const pid_t first = spawnWithoutStandardDescriptors(scratch_.path(), {"--socket", sway.socketPath(), "--preset", "aurora"});
  ASSERT_GT(first, 0);
  const auto commandsSent = [](const FakeSway& fake) {
    const std::vector<RecordedRequest> requests = fake.requests();
    return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) { return r.type == message_type::runCommand; });
  };
  // A second command is sent only once the first has timed out and been complained about.
  ASSERT_TRUE(sway.waitUntil([&](const FakeSway& fake) { return commandsSent(fake) >= 2; }, std::chrono::seconds(30)));
  const std::string lockPath = scratch_.file("morrowick.pid");
  // The lock file has to decode as a record after the complaint has been made. Error text written
  // into it would spoil it, and a successor could no longer learn which process to replace.
  Result<InstanceRecord> held = decodeInstanceRecord(readFileOrEmpty(lockPath));
  ASSERT_TRUE(held.has_value()) << readFileOrEmpty(lockPath);
  EXPECT_EQ(held->PID, first);

  // The fault is lifted before the second daemon starts, so that the takeover is not held up by
  // commands that time out.
  sway.setFault(message_type::runCommand, FakeFault::none);
  const pid_t second = spawnWithoutStandardDescriptors(scratch_.path(), {"--replace", "--socket", sway.socketPath()});
  ASSERT_GT(second, 0);
  int firstStatus = 0;
  ASSERT_EQ(::waitpid(first, &firstStatus, 0), first) << "the replaced daemon ends";
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
  // The first daemon is gone by now, but the second may not have written its record yet, so the
  // file is read again until it decodes and names the second process.
  EXPECT_TRUE(sway.waitUntil([&](const FakeSway&) {
    const Result<InstanceRecord> now = decodeInstanceRecord(readFileOrEmpty(lockPath));
    return now.has_value() && now->PID == second;
  })) << readFileOrEmpty(lockPath);
  const int secondStatus = terminateAndReap(second);
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
}

TEST_F(EntryTest, WhatAHostilePeerAnnouncesOrSendsCostsLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow memory and quarantine of freed blocks are most of what it would measure
  // (an idle daemon under ASan holds 50 MB); the packager's build measures ours.
  GTEST_SKIP() << "resident memory means nothing under a sanitizer";
#endif
  // Measured as the daemon's own largest resident set (VmHWM: the test process's own size does
  // not count, as it would in the rusage of a child spawned from it).
  constexpr long kMostKilobytes = 32 * 1024;
  // 10 MiB, close to a third of the 32 MiB allowed for the whole daemon. Holding a few copies of
  // the title at once would exceed the limit.
  const std::string hugeTitle(10u << 20, 'x');
  struct Case {
    std::string name;
    std::function<void(FakeSway&)> prepare;  // before the daemon starts
    std::function<void(FakeSway&)> attack;   // once it has subscribed
  };
  // The three rows reach the daemon by different ways: in the tree it reads at the start, in an
  // event that is complete and well formed, and in a header whose promise is not kept. In the last
  // one 100,000,000 bytes are announced and only 1 MiB follows, so a buffer sized by the header
  // alone would show up in the peak.
  const Case cases[] = {
      {"a 10 MB window title",
       [&](FakeSway& sway) {
         FakeWindow window;
         window.id = 11;
         window.name = hugeTitle;
         window.appId = "foot";
         window.focused = true;
         sway.setTree(fakeTreeJson({window}));
       },
       [](FakeSway&) {}},
      {"a window event with a 10 MB title",
       [](FakeSway&) {},
       [&](FakeSway& sway) {
         sway.pushEvent(message_type::windowEvent, R"({"change":"title","container":{"id":11,"type":"con","name":)" +
                                         jsonQuote(hugeTitle) + R"(,"focused":true,"nodes":[],"floating_nodes":[]}})");
       }},
      {"an event header announcing 100 MB",
       [](FakeSway&) {},
       [](FakeSway& sway) {
         const auto head = header(100'000'000, message_type::windowEvent);
         sway.pushRaw(std::string(head.begin(), head.end()) + std::string(1u << 20, '{'));
       }},
  };
  const auto peakKilobytes = [](pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);) {
      // "VmHWM:" is six characters long. What follows is padding, the number and " kB", and
      // std::stol skips the padding and stops after the digits. Without such a line the result is
      // -1, which the later check for a peak above 0 turns into a failure.
      if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return -1L;
  };
  for (const Case& c : cases) {
    // Each case gets its own Sway, but all daemons use the same runtime directory. The previous
    // one therefore has to be reaped before the next starts, or the next would find the lock taken
    // and leave quietly.
    FakeSway sway;
    c.prepare(sway);
    const pid_t pid = spawnWithoutStandardDescriptors(scratch_.path(), {"--socket", sway.socketPath(), "--preset", "aurora"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(sway.waitForSubscribers(1, std::chrono::seconds(15))) << c.name;
    c.attack(sway);
    // Time to take in what was sent and draw frames over it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Read while the daemon is alive, because a process that has ended no longer has memory
    // figures in /proc. Only then does Sway vanish, which the daemon takes as a reason to end with
    // status 0.
    const long peak = peakKilobytes(pid);
    sway.vanish();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
    EXPECT_GT(peak, 0) << c.name;
    EXPECT_LT(peak, kMostKilobytes) << c.name;
    // Guards against a pass for the wrong reason: a daemon that stopped early would have used
    // little memory too.
    EXPECT_GT(sway.requests().size(), 2u) << c.name << ": the daemon ran";
  }
}

TEST_F(EntryTest, ASocketThatIsNotSwaysIsAFailureWithOneLine) {
  // A socket that accepts and closes at once, and one that accepts and never answers.
  const auto listening = [&](const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field holds, so the zero left there by the initialisation still ends
    // the path.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 8), 0);
    return listener;
  };
  const std::string closing = scratch_.file("closing.sock");
  const int closingListener = listening(closing);
  // Waits at most 50 ms at a time, so that the thread sees a stop request even when nobody
  // connects. Each connection is closed as soon as it is accepted, so the client gets the end of
  // the stream in place of an answer.
  std::jthread closer([closingListener](std::stop_token stop) {
    while (!stop.stop_requested()) {
      pollfd ready{closingListener, POLLIN, 0};
      if (::poll(&ready, 1, 50) == 1) ::close(::accept(closingListener, nullptr, nullptr));
    }
  });
  const std::string silent = scratch_.file("silent.sock");
  // Nothing ever calls accept() on this one. The kernel completes connections to a listening
  // socket by itself and queues them, so the client can connect and then waits in vain for a
  // reply.
  const int silentListener = listening(silent);
  const std::string regular = scratch_.write("regular", "");

  struct Case {
    std::string socket;
    std::string cause;  // after "Unable to reach Sway at SOCKET: "
  };
  const Case cases[] = {
      {scratch_.file("missing.sock"), "no such socket (is SWAYSOCK left from an earlier Sway?)"},
      {regular, "not a socket"},
      {scratch_.path(), "not a socket"},
      {closing, "sway ipc request failed: "},
      {silent, "sway ipc request failed: "},
  };
  // Asked before the lock: a --replace pointed at the wrong socket leaves the running daemon be.
  const std::string lockPath = scratch_.file("morrowick.pid");
  // Stands for the running daemon that --replace would end. It holds the lock in the runtime
  // directory given to every run below, and its still running after all of them shows that no run
  // got as far as taking over.
  testing::ChildProcess holder(testing::selfExecutable(), {}, testing::lockHolderEnvironment(lockPath, false));
  ASSERT_TRUE(holder.waitForOutput("locked", 10000));
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = run({"--replace", "--socket", c.socket}, {{"XDG_RUNTIME_DIR", scratch_.path()}});
    EXPECT_EQ(result.status, 1) << c.socket;
    EXPECT_THAT(result.err, StartsWith("Unable to reach Sway at " + c.socket + ": " + c.cause));
    // One newline means one line: the reason is given without the usage or a second complaint
    // after it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // Matters most for the socket that never answers: the wait for a reply has to be bounded, or
    // the run would last until the 20-second kill.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.socket;
  }
  EXPECT_TRUE(holder.running());
  // The thread is stopped and joined before its socket is closed. Otherwise it could go on polling
  // a descriptor number that no longer belongs to it.
  closer.request_stop();
  closer.join();
  ::close(closingListener);
  ::close(silentListener);
}

// A session that starts the daemon twice must not see an error: without --replace, a lock already
// held ends the new process with status 0 and no output. The holder must be left alone as well.
TEST_F(EntryTest, SecondDaemonExitsQuietly) {
  const std::string lockPath = scratch_.file("morrowick.pid");
  testing::ChildProcess holder(testing::selfExecutable(), {}, testing::lockHolderEnvironment(lockPath, false));
  ASSERT_TRUE(holder.waitForOutput("locked", 10000));
  FakeSway sway;
  const RunResult result = run({"--socket", sway.socketPath()}, {{"XDG_RUNTIME_DIR", scratch_.path()}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(holder.running());
}

TEST_F(EntryTest, NothingIsWrittenOutsideInitConfig) {
  const std::vector<std::vector<std::string>> runs{
      {"--list-presets"},       {"--help"}, {"--version"}, {"--bogus"}, {"--fps", "99"}, {"--preset", "nope"}, {},
      {"--preview", "--fps=0"},
  };
  // XDG_CONFIG_HOME points inside the temporary home, so a configuration directory created by
  // either rule, from that variable or from HOME, would be found by the single check below.
  for (const auto& arguments : runs) run(arguments, {{"XDG_CONFIG_HOME", home_.file("xdg")}});
  EXPECT_TRUE(filesUnder(home_.path()).empty()) << ::testing::PrintToString(filesUnder(home_.path()));
}

}  // namespace
}  // namespace quorvex
