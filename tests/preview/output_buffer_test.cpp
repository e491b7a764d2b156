// SPDX-License-Identifier: MIT
#include "preview/output_buffer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/unique_fd.hpp"

namespace quorvex {
namespace {

// Checks that text written to a descriptor while a DivertedOutput covers it is held back, and
// arrives there, in order, when the diversion is restored or destroyed. The tests write through
// the same descriptor number throughout and read the pipe's other end, or the file, to see what
// has arrived.
std::string drain(int fd) {
  std::string out;
  char chunk[256];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(got));
  return out;
}

void writeText(int fd, std::string_view text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

class DivertedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    // Without O_NONBLOCK, drain would block on the empty pipe, as its write end stays open.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    reader_.reset(ends[0]);
    writer_.reset(ends[1]);
  }
  UniqueFd reader_;
  UniqueFd writer_;
};

TEST_F(DivertedOutputTest, HoldsWritesBackUntilRestored) {
  writeText(writer_.get(), "before\n");
  auto diverted = DivertedOutput::start(writer_.get());
  ASSERT_TRUE(diverted.has_value()) << diverted.error().message();
  writeText(writer_.get(), "during one\n");
  writeText(writer_.get(), "during two\n");
  EXPECT_EQ(drain(reader_.get()), "before\n");

  diverted->restore();
  writeText(writer_.get(), "after\n");
  EXPECT_EQ(drain(reader_.get()), "during one\nduring two\nafter\n");
  diverted->restore();  // a second restore adds nothing
  EXPECT_EQ(drain(reader_.get()), "");
}

TEST_F(DivertedOutputTest, LeavesAClosedDescriptorAlone) {
  // release gives up ownership, so the number is not closed a second time at teardown.
  const int closed = writer_.release();
  ::close(closed);
  EXPECT_FALSE(DivertedOutput::start(closed).has_value());
  EXPECT_EQ(::fcntl(closed, F_GETFD), -1);
}

TEST(DivertedOutput, RestoresOnDestructionWithoutLosingLargeOutput) {
  UniqueFd file(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  ASSERT_TRUE(file);
  const std::string large(300'000, 'x');  // more than a pipe would hold without blocking the writer
  {
    // Destroyed at the end of this block, which must put the text back before the file is read.
    auto diverted = DivertedOutput::start(file.get());
    ASSERT_TRUE(diverted.has_value());
    writeText(file.get(), large);
  }
  ASSERT_EQ(::lseek(file.get(), 0, SEEK_SET), 0);
  EXPECT_EQ(drain(file.get()), large);
}

}  // namespace
}  // namespace quorvex
