// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/unique_fd.hpp"
#include "preview/preview.hpp"
#include "preview_fixture.hpp"

namespace quorvex::testing {
namespace {

// A pseudo-terminal: the slave side is what the preview sees as its terminal.
struct PseudoTerminal {
  UniqueFd master;
  UniqueFd slave;
};

// Callers need to check only `slave`: if opening, granting or unlocking the master fails, the
// function returns early with `slave` still empty.
PseudoTerminal openPseudoTerminal() {
  PseudoTerminal terminal;
  // O_NONBLOCK is what lets nothingWritten() ask for output without hanging when there is none.
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  terminal.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!terminal.master || ::grantpt(terminal.master.get()) != 0 || ::unlockpt(terminal.master.get()) != 0) {
    return terminal;
  }
  terminal.slave.reset(::open(::ptsname(terminal.master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  return terminal;
}

// Puts `replacement` in place of standard input for the test's duration.
class StandardInputSwap {
 public:
  // Duplicating first keeps the real standard input alive, since dup2 closes whatever descriptor 0
  // held. If standard input was already closed there is nothing to save, and the destructor closes
  // descriptor 0 again.
  explicit StandardInputSwap(int replacement) : saved_(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)) {
    ::dup2(replacement, STDIN_FILENO);
  }
  ~StandardInputSwap() {
    if (saved_)
      ::dup2(saved_.get(), STDIN_FILENO);
    else
      ::close(STDIN_FILENO);
  }

 private:
  UniqueFd saved_;
};

// Needs a nonblocking master whose slave is still open: only then does an empty terminal report
// EAGAIN. A waiting byte is consumed by the read.
bool nothingWritten(int master) {
  char byte;
  return ::read(master, &byte, 1) < 0 && errno == EAGAIN;
}

TEST_F(PreviewTest, RefusesAnOutputThatIsNotATerminal) {
  // With names registered, an empty registry cannot be the reason for the refusal.
  registerBuiltinNames();
  UniqueFd file(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  ASSERT_TRUE(file);
  const Status status = runPreview(file.get(), 25);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "preview requires an interactive terminal on stdout");
  // The end offset is the file's size, so 0 means no byte reached the output.
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_END), 0);
}

TEST_F(PreviewTest, RefusesAnInputThatIsNotATerminal) {
  registerBuiltinNames();
  PseudoTerminal terminal = openPseudoTerminal();
  ASSERT_TRUE(terminal.slave);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]), writer(ends[1]);
  const StandardInputSwap swap(reader.get());

  const Status status = runPreview(terminal.slave.get(), 25);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "preview requires an interactive terminal on stdin");
  EXPECT_TRUE(nothingWritten(terminal.master.get()));
}

TEST_F(PreviewTest, RefusesAnEmptyRegistryBeforeDrawing) {
  PseudoTerminal terminal = openPseudoTerminal();
  ASSERT_TRUE(terminal.slave);
  // Input and output are both terminals here, which leaves the registry as the only reason to
  // refuse.
  const StandardInputSwap swap(terminal.slave.get());

  const Status status = runPreview(terminal.slave.get(), 25);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "no animation presets are available to preview");
  EXPECT_TRUE(nothingWritten(terminal.master.get()));
}

}  // namespace
}  // namespace quorvex::testing
