// SPDX-License-Identifier: MIT
#include "common/system_calls.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "common/unique_fd.hpp"

namespace quorvex {
namespace {

TEST(RetryOnInterrupt, RetriesOnlyInterruptions) {
  int calls = 0;
  const int result = retryOnInterrupt([&] {
    ++calls;
    // Calls one and two fail with EINTR and the third returns 7, hence the expected count of 3.
    if (calls < 3) {
      errno = EINTR;
      return -1;
    }
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  const int failed = retryOnInterrupt([&] {
    ++calls;
    errno = EBADF;
    return -1;
  });
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(errno, EBADF) << "the caller reads the cause from errno";
  EXPECT_EQ(calls, 1);
}

TEST(WriteAll, WritesEverythingAcrossShortWritesAndNamesTheTargetOnFailure) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);
  // A pipe of one page takes a larger buffer in several short writes only if a reader drains it.
  ASSERT_GE(::fcntl(writeEnd.get(), F_SETPIPE_SZ, 4096), 0);
  // The data is sixteen times the 4096-byte pipe, so the writer needs a separate process: writing
  // and reading in turn from one would block once the pipe filled.
  const std::string data(64 * 1024, 'q');
  std::string received;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    readEnd.reset();
    // _exit leaves the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test program.
    _exit(writeAll(writeEnd.get(), data, "pipe") ? 0 : 1);
  }
  // The parent's copy must close before the loop below, since read reports the end only when no
  // write end remains open.
  writeEnd.reset();
  char buffer[1000];
  for (ssize_t got; (got = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(got));
  int status = 0;
  // Waiting comes after draining; the other way round, the child would stay blocked on a full pipe
  // and never exit.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received, data);

  const Status closed = writeAll(-1, "x", "nowhere");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "write nowhere: Bad file descriptor");
  EXPECT_EQ(closed.error().errnum(), EBADF);
}

}  // namespace
}  // namespace quorvex
