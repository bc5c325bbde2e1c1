// The lock of an alignment: a second holder waits, saying so, until the first
// lets go. Each lock opens the file anew, so two locks of one process exclude
// each other as two runs do.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "driver/AlignmentLock.h"
#include "e2e/ProcessRunner.h"
#include "support/SignallingBuffer.h"

namespace {

using tarnvel_test::SignallingBuffer;

TEST(AlignmentLock, ASecondRunOnTheAlignmentWaitsForTheFirst) {
  tarnvel_test::TempDir dir;
  const std::string alignment = dir.write("aln.phy", "2 1\nA  A\nB  A\n");
  auto first = std::make_unique<tarnvel::AlignmentLock>(alignment, std::cerr);
  SignallingBuffer buffer;
  std::ostream notices(&buffer);
  bool locked = false;
  std::thread second([&] {
    tarnvel::AlignmentLock lock(alignment, notices);
    locked = true;
  });
  buffer.waitForText();
  EXPECT_EQ(buffer.text(), "Waiting for another Tarnvel run on " + alignment + " to finish...\n");
  EXPECT_FALSE(locked);
  first.reset();
  second.join();
  EXPECT_TRUE(locked);

  // Free again: no message.
  std::ostringstream quiet;
  { tarnvel::AlignmentLock lock(alignment, quiet); }
  { tarnvel::AlignmentLock lock(alignment, quiet); }
  EXPECT_EQ(quiet.str(), "");
  // A file that does not open is left to its reader.
  tarnvel::AlignmentLock none((dir.path() / "gone.phy").string(), quiet);
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
