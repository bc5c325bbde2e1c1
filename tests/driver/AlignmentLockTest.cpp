// The lock of an alignment: a second holder waits, saying so, until the first
// lets go. Each lock opens the file anew, so two locks of one process exclude
// each other as two runs do.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "driver/AlignmentLock.h"
#include "e2e/ProcessRunner.h"

namespace {

// A stream that tells a waiting test when something was written to it.
class SignallingBuffer : public std::stringbuf {
 public:
  void waitForText() {
    std::unique_lock<std::mutex> lock(mutex_);
    written_.wait(lock, [this] { return !text_.empty(); });
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 protected:
  int sync() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += str();
      str("");
    }
    written_.notify_all();
    return 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable written_;
  std::string text_;
};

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
