// SPDX-License-Identifier: MIT
#include "daemon/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "child_modes.hpp"
#include "daemon/instance_record.hpp"
#include "daemon/process_identity.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::lockHolderEnvironment;
using testing::selfExecutable;

// Tests where the lock file lives, who may take it and when a running owner is replaced. Helper
// types give each test a scratch directory and environment values that are undone on scope exit,
// and helper functions write lock records by hand and start a copied sleep program as a live
// process to name in them. The first tests call the lock functions inside this process. The later
// ones start this test binary again as separate holders, wait for their "locked" line, and judge
// them by output, exit status and the record left in the file.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "quorvex-lock-test-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so the pattern must be a writable
    // string and path_ can only be set afterwards. If this throws, the destructor does not run, so
    // it never sees an empty path_.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    // Owner rights come back first, because a directory without them cannot be listed or emptied.
    // Both calls take an error_code, so a failed cleanup does not throw out of the destructor.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets a variable for the current scope, or unsets it when given nullopt. Two overrides of one
// name nest correctly, since locals are destroyed in reverse order: the inner one puts back the
// outer value, then the outer one puts back the original.
class EnvironmentOverride {
 public:
  EnvironmentOverride(const char* name, std::optional<std::string> value) : name_(name) {
    // The value is copied because the setenv or unsetenv below may invalidate the pointer from
    // getenv. An unset variable leaves old_ empty, which keeps it apart from one set to "" when
    // the destructor restores it.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentOverride() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Builds the record that a process should have, using /proc, so tests can compare it with what the
// lock wrote or alter one field. The process must be alive: value() throws if its start time
// cannot be read.
InstanceRecord recordOf(pid_t pid) {
  InstanceRecord record;
  record.Version = 1;
  record.PID = pid;
  record.StartTime = processStartTime(pid).value();
  char link[4096];
  // readlink adds no terminating NUL, so the returned length is what bounds the name.
  const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), link, sizeof link);
  record.Executable = std::string(pathBaseName(std::string_view(link, static_cast<std::size_t>(length))));
  struct stat status {};
  // stat follows the /proc link to the running file itself, which yields the device and inode of
  // the executable and not those of the link.
  stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &status);
  record.ExecutableIdentity = ExecutableId{status.st_dev, status.st_ino};
  return record;
}

// A long-running stranger: a copy of sleep under a name of our choice.
std::unique_ptr<ChildProcess> startSleeper(const fs::path& directory, const std::string& name) {
  const fs::path program = directory / name;
  fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
  // The argument makes the program sleep for 60 seconds, so a sleeper ends by itself even if
  // nothing signals it.
  auto child = std::make_unique<ChildProcess>(program.string(), std::vector<std::string>{"60"},
                                              std::map<std::string, std::string>{});
  // Wait until the exec has happened, so /proc shows the copy and not this test program.
  const std::string expected = program.string();
  // Polls for about a second at most (200 rounds of 5 ms). Running out is not reported here; a
  // record taken too early would describe the wrong executable and show up as a mismatch in the
  // calling test.
  for (int i = 0; i < 200; ++i) {
    char link[4096];
    const ssize_t length = readlink(("/proc/" + std::to_string(child->pid()) + "/exe").c_str(), link, sizeof link);
    if (length > 0 && std::string(link, static_cast<std::size_t>(length)).starts_with(expected)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return child;
}

TEST(RuntimeFile, UsesXdgRuntimeDirWithoutTouchingIt) {
  TemporaryDirectory scratch;
  const fs::path missing = scratch.path() / "not" / "there";
  // The trailing slashes check the joining: the expected path below has a single separator before
  // the file name.
  EnvironmentOverride xdg("XDG_RUNTIME_DIR", missing.string() + "//");
  auto file = runtimeFile();
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->path(), (missing / "morrowick.pid").string());
  EXPECT_FALSE(fs::exists(missing));
}

TEST(RuntimeFile, CreatesAPrivateDirectoryUnderTmpdir) {
  TemporaryDirectory scratch;
  // An empty XDG_RUNTIME_DIR counts as unset, so the lookup falls back to a per-user directory
  // under TMPDIR, such as quorvex-1000 for uid 1000.
  EnvironmentOverride xdg("XDG_RUNTIME_DIR", "");
  EnvironmentOverride tmp("TMPDIR", scratch.path().string());
  const fs::path expected = scratch.path() / ("quorvex-" + std::to_string(getuid()));
  for (int round = 0; round < 2; ++round) {  // creating, then finding it again
    auto file = runtimeFile();
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->path(), (expected / "morrowick.pid").string());
    struct stat status {};
    ASSERT_EQ(stat(expected.c_str(), &status), 0);
    // The mask drops the file type bits, leaving the permissions. The second round shows that a
    // directory made by the first one passes the privacy check.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
}

TEST(RuntimeFile, RefusesADirectoryOthersCanEnterOrALinkedOne) {
  TemporaryDirectory scratch;
  EnvironmentOverride xdg("XDG_RUNTIME_DIR", std::nullopt);
  EnvironmentOverride tmp("TMPDIR", scratch.path().string());
  const fs::path directory = scratch.path() / ("quorvex-" + std::to_string(getuid()));

  ASSERT_EQ(mkdir(directory.c_str(), 0750), 0);
  // mkdir's mode is reduced by the umask: with 077, 0750 would become 0700 and the directory would
  // count as private. chmod ignores the umask and sets the group bits for certain.
  ASSERT_EQ(chmod(directory.c_str(), 0750), 0);
  auto shared = runtimeFile();
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().message(),
            "runtime directory " + directory.string() + " is not private and owned by the current user");

  // A link to a perfectly private directory is still refused: the name could be re-pointed
  // between the check and the use.
  fs::remove(directory);
  const fs::path elsewhere = scratch.path() / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  fs::create_directory_symlink(elsewhere, directory);
  auto linked = runtimeFile();
  ASSERT_FALSE(linked);
  // Only the prefix is compared here; the rest of the message is left open.
  EXPECT_TRUE(linked.error().message().starts_with("inspect private runtime directory: ")) << linked.error().message();

  // A missing base directory is not created.
  EnvironmentOverride missingBase("TMPDIR", (scratch.path() / "nope").string());
  auto noBase = runtimeFile();
  ASSERT_FALSE(noBase);
  EXPECT_TRUE(noBase.error().message().starts_with("create private runtime directory: ")) << noBase.error().message();
}

TEST(RuntimeFile, OpensTheLockInsideTheCheckedDirectoryEvenIfTheNameMoves) {
  TemporaryDirectory scratch;
  EnvironmentOverride xdg("XDG_RUNTIME_DIR", std::nullopt);
  EnvironmentOverride tmp("TMPDIR", scratch.path().string());
  const fs::path directory = scratch.path() / ("quorvex-" + std::to_string(getuid()));
  auto file = runtimeFile();
  ASSERT_TRUE(file) << file.error().message();

  // Swap the checked directory for a link to an open one after the check.
  const fs::path moved = scratch.path() / "moved";
  // A rename changes the name but not the directory itself. If the lock file were looked up by
  // path again, it would land in the linked directory, so finding it under "moved" shows that the
  // location stays bound to the directory that was checked.
  fs::rename(directory, moved);
  const fs::path open = scratch.path() / "open";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  fs::create_directory_symlink(open, directory);

  auto lock = acquireInstanceLock(*file, false);
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_TRUE(fs::exists(moved / "morrowick.pid"));
  EXPECT_FALSE(fs::exists(open / "morrowick.pid"));
  EXPECT_TRUE((*lock)->Close());
}

// Gives each test its own directory and lock path. The members must stay in this order: lockPath
// is built from scratch, and location from lockPath.
class InstanceLock : public ::testing::Test {
 protected:
  TemporaryDirectory scratch;
  fs::path lockPath = scratch.path() / "morrowick.pid";
  RuntimeLockFile location = RuntimeLockFile::atPath(lockPath.string());
};

TEST_F(InstanceLock, FreshFileIsTakenAndRecordsThisProcess) {
  writeFile(lockPath, "");
  auto lock = acquireInstanceLock(location, false);
  ASSERT_TRUE(lock) << lock.error().message();

  const std::string text = readFile(lockPath);
  // The closing brace and newline show that the record was written out in full.
  EXPECT_TRUE(text.ends_with("}\n"));
  auto record = decodeInstanceRecord(text);
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->Version, 1);
  EXPECT_EQ(record->PID, getpid());
  // Compares all fields with a record built separately from /proc, so a wrong start time, name or
  // inode is caught as well as a wrong pid.
  EXPECT_EQ(*record, recordOf(getpid()));
  struct stat status {};
  ASSERT_EQ(stat(lockPath.c_str(), &status), 0);

  EXPECT_TRUE((*lock)->Close());
  EXPECT_TRUE((*lock)->Close());  // a second close is harmless
  EXPECT_EQ(readFile(lockPath), text) << "the record stays after Close";
}

TEST_F(InstanceLock, NewFileIsCreatedPrivate) {
  // With a zero umask the file gets exactly the mode that the lock code asks for; a usual 022
  // would hide a request for group write. The old mask returns before the assertions, because a
  // failing ASSERT leaves the test at once and the umask belongs to the whole process.
  const mode_t old = umask(0);
  auto lock = acquireInstanceLock(location, false);
  umask(old);
  ASSERT_TRUE(lock) << lock.error().message();
  struct stat status {};
  ASSERT_EQ(stat(lockPath.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(InstanceLock, OwnStaleOrForeignRecordsAreOverwritten) {
  // Nobody holds the lock in these cases, so a record that names no other live, matching process
  // must not block a start. The pid 999999999 lies above the highest pid Linux hands out, so no
  // process can have it. Text that cannot be decoded is overwritten too, not reported.
  const std::string stale[] = {
      fmt::format("{}\n", getpid()),  // our own pid
      "{\"version\":1,\"pid\":999999999,\"start_time\":1,\"executable\":\"x\","
      "\"executable_identity\":{\"device\":1,\"inode\":1}}",  // gone
      "garbage that is no record",
      "12345",  // legacy, never matches
  };
  for (const auto& text : stale) {
    writeFile(lockPath, text);
    auto lock = acquireInstanceLock(location, false);
    ASSERT_TRUE(lock) << text << ": " << lock.error().message();
    EXPECT_EQ(decodeInstanceRecord(readFile(lockPath))->PID, getpid()) << text;
  }
}

TEST_F(InstanceLock, SymlinkAndNonRegularLockFilesAreRefused) {
  writeFile(scratch.path() / "target", "");
  fs::create_symlink(scratch.path() / "target", lockPath);
  auto linked = acquireInstanceLock(location, false);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message(),
            "open instance lock: open " + lockPath.string() + ": Too many levels of symbolic links");
  // The system error number survives beside the text, so callers can test for it without parsing
  // the message.
  EXPECT_EQ(linked.error().errnum(), ELOOP);
  EXPECT_EQ(readFile(scratch.path() / "target"), "") << "the link target must stay untouched";

  fs::remove(lockPath);
  // A FIFO is no link, so it meets a different refusal: the message names the file type and owner
  // and lacks the "open instance lock" prefix seen above.
  ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0);
  auto fifo = acquireInstanceLock(location, false);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(),
            "instance lock " + lockPath.string() + " is not a regular file owned by the current user");
}

TEST_F(InstanceLock, BusyLockWithoutReplaceIsAlreadyRunning) {
  auto first = acquireInstanceLock(location, false);
  ASSERT_TRUE(first) << first.error().message();
  // Kept to show that a failed attempt leaves the owner's record alone. Truncating the file before
  // holding the lock would empty it here.
  const std::string record = readFile(lockPath);
  // A second open file description conflicts with the first even within one process.
  auto second = acquireInstanceLock(location, false);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is(ErrorKind::alreadyRunning));
  EXPECT_EQ(second.error().message(), "quorvex is already running");
  EXPECT_EQ(readFile(lockPath), record);
}

TEST_F(InstanceLock, ReplacementIsRefusedWhenTheRecordCannotBeTrusted) {
  // The test takes the lock itself, while the records written below name the sleeper. That keeps
  // the lock busy throughout and lets the file contents vary freely.
  UniqueFd holder(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
  // The copy is called "quorvex" so that its name passes the check; each forged record below then
  // differs from the truth in one field only.
  auto sleeper = startSleeper(scratch.path(), "quorvex");
  InstanceRecord impostor = recordOf(sleeper->pid());

  InstanceRecord wrongStart = impostor;
  wrongStart.StartTime += 1;
  InstanceRecord wrongIdentity = impostor;
  wrongIdentity.ExecutableIdentity->Inode += 1;
  InstanceRecord wrongName = impostor;
  wrongName.Executable = "sway";
  const std::string mismatch = "cannot safely replace running instance: PID metadata does not match the lock owner";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "cannot safely replace running instance: instance lock has no PID metadata"},
      {"{\"pid\":", "cannot safely replace running instance: instance lock contains invalid PID metadata"},
      {std::to_string(sleeper->pid()), mismatch},  // a bare pid never proves anything
      {encodeInstanceRecord(wrongStart), mismatch},
      {encodeInstanceRecord(wrongIdentity), mismatch},
      {encodeInstanceRecord(wrongName), mismatch},
  };
  for (const auto& c : cases) {
    // writeFile truncates the existing file and does not replace it, so the inode stays the same
    // and the lock held above still covers it.
    writeFile(lockPath, c.text);
    auto lock = acquireInstanceLock(location, true);
    ASSERT_FALSE(lock) << c.text;
    EXPECT_EQ(lock.error().message(), c.error) << c.text;
    // Refusal has to come before any signal: a process named by an unproven record must survive
    // the attempt.
    EXPECT_TRUE(sleeper->running()) << c.text;
  }
  // The matching record is what it takes: it is signalled, but this holder never lets go.
  writeFile(lockPath, encodeInstanceRecord(impostor));
  auto lock = acquireInstanceLock(location, true);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message(), "previous quorvex did not exit within 2 seconds");
  // waitExit reports death by a signal as 128 plus its number, so SIGTERM (15) gives 143. It shows
  // that the sleeper was signalled although the lock was never obtained.
  EXPECT_EQ(sleeper->waitExit(2000), 128 + SIGTERM);
}

TEST_F(InstanceLock, LiveRecordedOwnerOfAFreeLockCountsAsRunning) {
  auto sleeper = startSleeper(scratch.path(), "quorvex");
  // The lock itself is free, yet its record matches a live process. That alone must stop a normal
  // start, while a replacing start ends the process and then takes the lock.
  writeFile(lockPath, encodeInstanceRecord(recordOf(sleeper->pid())));

  auto quiet = acquireInstanceLock(location, false);
  ASSERT_FALSE(quiet);
  EXPECT_TRUE(quiet.error().is(ErrorKind::alreadyRunning));
  EXPECT_TRUE(sleeper->running());

  auto replaced = acquireInstanceLock(location, true);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(sleeper->waitExit(1000), 128 + SIGTERM);
  EXPECT_EQ(decodeInstanceRecord(readFile(lockPath))->PID, getpid());
}

TEST(ProcessMatchesRecord, ChecksEveryPartOfTheIdentity) {
  TemporaryDirectory scratch;
  auto sleeper = startSleeper(scratch.path(), "quorvex");
  const InstanceRecord genuine = recordOf(sleeper->pid());
  EXPECT_TRUE(processMatchesRecord(genuine));

  std::vector<std::pair<std::string, InstanceRecord>> forged;
  // Each forged record starts from a fresh copy of the genuine one and changes one part, so a
  // failure message names the check that let it through.
  auto forge = [&](std::string what, auto change) {
    InstanceRecord record = genuine;
    change(record);
    forged.emplace_back(std::move(what), record);
  };
  forge("own pid", [](InstanceRecord& r) { r.PID = getpid(); });
  forge("no start time", [](InstanceRecord& r) { r.StartTime = 0; });
  forge("other start time", [](InstanceRecord& r) { r.StartTime += 100; });
  forge("no executable", [](InstanceRecord& r) { r.Executable.clear(); });
  forge("other executable", [](InstanceRecord& r) { r.Executable = "sleep"; });
  forge("version 1 without identity", [](InstanceRecord& r) { r.ExecutableIdentity.reset(); });
  forge("version 0 with identity", [](InstanceRecord& r) { r.Version = 0; });
  forge("version 2", [](InstanceRecord& r) { r.Version = 2; });
  // Flipping the lowest bit always gives a different inode number: 76 becomes 77, and 77 becomes
  // 76.
  forge("other inode", [](InstanceRecord& r) { r.ExecutableIdentity->Inode ^= 1; });
  forge("gone pid", [](InstanceRecord& r) { r.PID = 999999999; });
  for (const auto& [what, record] : forged) EXPECT_FALSE(processMatchesRecord(record)) << what;

  InstanceRecord version0 = genuine;  // an older record: no identity, but a live file
  version0.Version = 0;
  version0.ExecutableIdentity.reset();
  // A version 0 record carries no device or inode, so here the match rests on pid, start time and
  // executable name.
  EXPECT_TRUE(processMatchesRecord(version0));
}

TEST(ProcessMatchesRecord, FollowsAnExecutableReplacedOnDisk) {
  TemporaryDirectory scratch;
  auto sleeper = startSleeper(scratch.path(), "quorvex");
  const InstanceRecord genuine = recordOf(sleeper->pid());
  // Linux keeps the file of a running program until it exits. The /proc link then ends in "
  // (deleted)", but stat through it still yields the recorded device and inode.
  fs::remove(scratch.path() / "quorvex");  // an upgrade removed the running binary

  EXPECT_TRUE(processMatchesRecord(genuine));
  InstanceRecord other = genuine;
  other.ExecutableIdentity->Inode ^= 1;
  // The deleted link must not weaken the check: with an identity in the record, a different inode
  // is still refused.
  EXPECT_FALSE(processMatchesRecord(other));
  InstanceRecord version0 = genuine;  // without identity the file must be really gone
  version0.Version = 0;
  version0.ExecutableIdentity.reset();
  EXPECT_TRUE(processMatchesRecord(version0));
}

// Real processes, each taking the lock on its own.
class InstanceLockProcesses : public InstanceLock {
 protected:
  // Runs this same binary without arguments; the environment tells it to take the lock at
  // lockPath. A holder prints "locked" once it has the lock, and tests must wait for that line
  // before reading the record or starting a rival.
  std::unique_ptr<ChildProcess> startHolder(bool replace, bool ignoreTerm = false, bool slowExit = false) {
    return std::make_unique<ChildProcess>(selfExecutable(), std::vector<std::string>{},
                                          lockHolderEnvironment(lockPath.string(), replace, ignoreTerm, slowExit));
  }
};

TEST_F(InstanceLockProcesses, SecondStartLeavesQuietlyAndTheFirstUntouched) {
  auto first = startHolder(false);
  ASSERT_TRUE(first->waitForOutput("locked\n", 5000));
  const std::string record = readFile(lockPath);

  auto second = startHolder(false);
  // Finding another instance running counts as success for a plain start: status 0 and no output.
  EXPECT_EQ(second->waitExit(5000), 0);
  EXPECT_EQ(second->output(), "");
  EXPECT_TRUE(first->running());
  EXPECT_EQ(readFile(lockPath), record);
}

TEST_F(InstanceLockProcesses, ReplaceEndsTheFirstWithinTwoSecondsAndTakesOver) {
  auto first = startHolder(false);
  ASSERT_TRUE(first->waitForOutput("locked\n", 5000));

  const auto started = std::chrono::steady_clock::now();
  auto second = startHolder(true);
  ASSERT_TRUE(second->waitForOutput("locked\n", 3000)) << second->output();
  // The time includes starting the second process. Staying under two seconds matters because a
  // replacement gives up on an owner that has not left by then.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(first->waitExit(1000), 0) << "the first ends through its own orderly SIGTERM path";
  EXPECT_EQ(decodeInstanceRecord(readFile(lockPath))->PID, second->pid());
}

TEST_F(InstanceLockProcesses, ReplaceGivesUpOnAnOwnerThatIgnoresTerm) {
  auto stubborn = startHolder(false, true);
  ASSERT_TRUE(stubborn->waitForOutput("locked\n", 5000));
  const std::string record = readFile(lockPath);

  auto replacer = startHolder(true);
  // The replacement gives up after its two-second wait; the limit of 5000 ms leaves room for that
  // and for process startup.
  EXPECT_EQ(replacer->waitExit(5000), 1);
  EXPECT_TRUE(stubborn->running());
  EXPECT_EQ(readFile(lockPath), record);
}

TEST_F(InstanceLockProcesses, TwoReplacementsAtOnceLeaveOneAndTheOtherSaysWhatHappened) {
  // The first holder is asked to exit slowly, which leaves time for both replacements to find its
  // record and wait for it together.
  auto first = startHolder(false, false, true);
  ASSERT_TRUE(first->waitForOutput("locked\n", 5000));
  // Saved because the loser's message must name the process that was replaced as well as the
  // winner.
  const pid_t firstPid = first->pid();
  std::vector<std::unique_ptr<ChildProcess>> replacers;
  for (int i = 0; i < 2; ++i) {
    replacers.push_back(std::make_unique<ChildProcess>(selfExecutable(), std::vector<std::string>{},
                                                       lockHolderEnvironment(lockPath.string(), true), true));
  }
  EXPECT_EQ(first->waitExit(3000), 0);

  // The winner says "locked" and stays; the loser ends with status 1, naming the winner.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Ends as soon as at most one replacement is left, or after five seconds, so a hang becomes a
  // failed assertion below and not an endless wait.
  while (std::ranges::count_if(replacers, [](auto& r) { return r->running(); }) > 1 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ChildProcess* winner = nullptr;
  ChildProcess* loser = nullptr;
  // The conditional picks which pointer to assign. If both still run, loser stays null; if both
  // have ended, winner stays null. The two assertions catch these cases before either pointer is
  // used.
  for (auto& replacer : replacers) (replacer->running() ? winner : loser) = replacer.get();
  ASSERT_NE(winner, nullptr);
  ASSERT_NE(loser, nullptr) << "both replacements still run";
  EXPECT_TRUE(winner->waitForOutput("locked\n", 2000));
  EXPECT_EQ(loser->waitExit(0), 1);
  EXPECT_EQ(loser->output(), fmt::format("another quorvex (pid {}) replaced pid {} first and holds the lock\n",
                                         winner->pid(), firstPid));
  EXPECT_EQ(decodeInstanceRecord(readFile(lockPath))->PID, winner->pid());
}

TEST_F(InstanceLockProcesses, TwelveSimultaneousStartsLeaveExactlyOne) {
  std::vector<std::unique_ptr<ChildProcess>> starts;
  for (int i = 0; i < 12; ++i) starts.push_back(startHolder(false));
  // Every start but one must end by itself; give them time, then look at who is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Counts live processes afresh on each call, so the wait loop sees exits as they happen.
  auto stillRunning = [&] {
    return std::count_if(starts.begin(), starts.end(), [](auto& start) { return start->running(); });
  };
  while (stillRunning() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int holders = 0;
  int quietExits = 0;
  for (auto& start : starts) {
    if (start->running()) {
      // Being alive is not enough: a start that hangs without ever getting the lock is not counted
      // as a holder.
      holders += start->waitForOutput("locked\n", 2000) ? 1 : 0;
    } else if (start->waitExit(0) == 0 && start->output().empty()) {
      ++quietExits;
    }
  }
  EXPECT_EQ(holders, 1);
  // One holder and eleven quiet exits account for all twelve starts. A start that crashed or
  // printed an error falls into neither count and fails the test.
  EXPECT_EQ(quietExits, 11);
  for (auto& start : starts) {
    if (start->running()) {
      // The record must name the survivor; a losing start that wrote its own pid would be seen
      // here.
      EXPECT_EQ(decodeInstanceRecord(readFile(lockPath))->PID, start->pid());
    }
  }
}

// A temp cleaner in the private fallback directory removes the lock file while a daemon runs:
// the next start creates a fresh file and locks it, but the daemon's hold on the directory still
// tells it that one is running.
class FallbackDirectoryLock : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> startHolder(bool replace) {
    // The holder receives kRuntimeLocation in place of a path. With XDG_RUNTIME_DIR empty and
    // TMPDIR set to the scratch directory, it ends up in the private fallback directory.
    auto environment = lockHolderEnvironment(testing::kRuntimeLocation, replace);
    environment["TMPDIR"] = tmp.path().string();
    environment["XDG_RUNTIME_DIR"] = "";
    return std::make_unique<ChildProcess>(selfExecutable(), std::vector<std::string>{}, environment, true);
  }
  // Spells out the fallback path again, so it must follow any change to the directory or file name
  // that runtimeFile() uses.
  fs::path lockPath() const { return tmp.path() / fmt::format("quorvex-{}", getuid()) / "morrowick.pid"; }

  // The child processes are locals of the test bodies, so they are destroyed before the fixture
  // removes this directory.
  TemporaryDirectory tmp;
};

TEST_F(FallbackDirectoryLock, RemovedLockFileStillKeepsASecondStartOut) {
  auto daemon = startHolder(false);
  ASSERT_TRUE(daemon->waitForOutput("locked\n", 5000)) << daemon->output();
  // Removing the name does not end the daemon's lock, but that lock stays with the removed file. A
  // later start opens a new file under the same name and finds it unlocked.
  ASSERT_TRUE(fs::remove(lockPath()));

  auto second = startHolder(false);
  EXPECT_EQ(second->waitExit(5000), 0);
  EXPECT_EQ(second->output(), "") << "quiet, as for any running daemon";
  EXPECT_TRUE(daemon->running());

  // Its record went with the file: a replacement has nothing to verify the running one by.
  auto replacer = startHolder(true);
  // The directory shows that somebody is running, but not who. Without a record there is no
  // process that may be signalled, so the replacement fails and the daemon lives on.
  EXPECT_EQ(replacer->waitExit(5000), 1);
  EXPECT_EQ(replacer->output(), "cannot safely replace running instance: instance lock has no PID metadata\n");
  EXPECT_TRUE(daemon->running());

  ASSERT_EQ(kill(daemon->pid(), SIGTERM), 0);
  // Waiting for the exit matters: the next start can only succeed once the daemon's hold on the
  // directory is gone.
  EXPECT_EQ(daemon->waitExit(3000), 0);
  auto next = startHolder(false);
  EXPECT_TRUE(next->waitForOutput("locked\n", 5000)) << "once it has gone the directory is free: " << next->output();
  EXPECT_EQ(decodeInstanceRecord(readFile(lockPath()))->PID, next->pid());
}

TEST_F(FallbackDirectoryLock, ReplacementTakesTheDirectoryOverToo) {
  auto first = startHolder(false);
  ASSERT_TRUE(first->waitForOutput("locked\n", 5000)) << first->output();
  auto second = startHolder(true);
  ASSERT_TRUE(second->waitForOutput("locked\n", 3000)) << second->output();
  EXPECT_EQ(first->waitExit(1000), 0);
  // With the file gone, its lock can no longer stop the third start. Only a hold on the directory,
  // taken over by the replacement, explains the quiet exit below.
  ASSERT_TRUE(fs::remove(lockPath()));
  auto third = startHolder(false);
  EXPECT_EQ(third->waitExit(5000), 0) << "the replacement holds the directory";
  EXPECT_TRUE(second->running());
}

}  // namespace
}  // namespace quorvex
