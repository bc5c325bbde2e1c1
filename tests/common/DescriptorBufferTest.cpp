// Writing a stream to a file descriptor: text goes out when the buffer fills,
// on a flush, or line by line when asked; the first failed write is kept with
// its cause and nothing more is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "common/DescriptorBuffer.h"

namespace {

using tarnvel::DescriptorBuffer;

// What can be read from the pipe `fd` (non-blocking) now.
std::string readable(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(got));
  return text;
}

class DescriptorBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(ends_, O_NONBLOCK), 0);
    // Large enough for the whole test.
    fcntl(ends_[1], F_SETPIPE_SZ, 1 << 20);
  }
  void TearDown() override {
    close(ends_[0]);
    close(ends_[1]);
  }
  int ends_[2] = {-1, -1};
};

TEST_F(DescriptorBufferTest, TextGoesOutOnAFlushWhenTheBufferFillsOrLineByLine) {
  {
    DescriptorBuffer buffer(ends_[1]);
    std::ostream out(&buffer);
    out << "first line\nsecond " << 42 << '\n';
    EXPECT_EQ(readable(ends_[0]), "");
    out.flush();
    EXPECT_EQ(readable(ends_[0]), "first line\nsecond 42\n");
    // More than the buffer holds goes out at once, in order.
    const std::string large(100 * 1024, 'x');
    out << "head " << large;
    EXPECT_EQ(readable(ends_[0]), "head " + large);
    out << "pending";
  }
  EXPECT_EQ(readable(ends_[0]), "pending") << "written out when the buffer goes";

  DescriptorBuffer lines(ends_[1], true);
  std::ostream out(&lines);
  out << "one\n";
  EXPECT_EQ(readable(ends_[0]), "one\n");
  out << "two";
  EXPECT_EQ(readable(ends_[0]), "");
  out.put('\n');
  EXPECT_EQ(readable(ends_[0]), "two\n");
  EXPECT_EQ(lines.error(), 0);
}

TEST_F(DescriptorBufferTest, TheFirstFailureIsKeptAndNothingMoreIsWritten) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  DescriptorBuffer buffer(full);
  std::ostream out(&buffer);
  out << "lost" << std::flush;
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(buffer.error(), ENOSPC);
  // Another descriptor now, still failing: nothing is written there.
  ASSERT_EQ(dup2(ends_[1], full), full);
  out.clear();
  out << "after" << std::flush;
  EXPECT_TRUE(out.bad());
  EXPECT_FALSE(buffer.writePending());
  EXPECT_EQ(buffer.error(), ENOSPC);
  EXPECT_EQ(readable(ends_[0]), "");
  close(full);
}

}  // namespace
