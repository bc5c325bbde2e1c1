// File numbers: drawn from one generator, taken only once their files are
// created for this caller alone, from any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "common/FileNumbers.h"
#include "e2e/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;
using tarnvel::reserveFileNumber;
using Names = std::vector<std::string>;

class FileNumbersTest : public testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir_.path() / name).string(); }
  // The two files of number n, as a run names its files.
  Names filesOf(int n) const {
    return {at("t1_" + std::to_string(n) + ".phy"), at("t2_" + std::to_string(n) + ".phy")};
  }

  tarnvel_test::TempDir dir_;
};

TEST_F(FileNumbersTest, DrawsFromOneToOneHundredThousandInEveryThread) {
  std::vector<std::vector<int>> drawn(8);
  std::vector<std::thread> threads;
  for (auto& numbers : drawn)
    threads.emplace_back([&numbers] {
      for (int i = 0; i < 1000; ++i)
        numbers.push_back(tarnvel::drawFileNumber());
    });
  for (std::thread& thread : threads)
    thread.join();
  std::set<int> distinct;
  for (const auto& numbers : drawn)
    for (int n : numbers) {
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 100000);
      distinct.insert(n);
    }
  // One generator, not one reseeded per draw: the draws differ.
  EXPECT_GT(distinct.size(), 7000u);
}

TEST_F(FileNumbersTest, ANumberIsTakenOnlyWhenAllItsFilesAreNew) {
  const auto files = [this](int n) { return filesOf(n); };
  dir_.write("t1_5.phy", "another run's");
  dir_.write("t2_6.phy", "another run's");
  EXPECT_EQ(reserveFileNumber(5, files), 7);
  EXPECT_EQ(tarnvel_test::readFile(at("t1_5.phy")), "another run's");
  EXPECT_EQ(tarnvel_test::readFile(at("t2_6.phy")), "another run's");
  // The half-taken number 6 left nothing; number 7's files stay, empty.
  EXPECT_FALSE(fs::exists(at("t1_6.phy")));
  EXPECT_TRUE(fs::is_empty(at("t1_7.phy")));
  EXPECT_TRUE(fs::is_empty(at("t2_7.phy")));
  // Taken by the caller's own rule.
  EXPECT_EQ(reserveFileNumber(7, files, [](int n) { return n < 10; }), 10);
  EXPECT_EQ(reserveFileNumber(7, files), 8);
}

TEST_F(FileNumbersTest, ThreadsStartingFromOneNumberTakeDifferentOnes) {
  std::vector<int> taken(16);
  std::vector<std::thread> threads;
  for (int& number : taken)
    threads.emplace_back(
        [&] { number = reserveFileNumber(1, [this](int n) { return filesOf(n); }); });
  for (std::thread& thread : threads)
    thread.join();
  std::sort(taken.begin(), taken.end());
  std::vector<int> expected(16);
  for (int i = 0; i < 16; ++i)
    expected[i] = i + 1;
  EXPECT_EQ(taken, expected);
}

TEST_F(FileNumbersTest, AFolderThatCannotHoldTheFilesEndsTheSearch) {
  try {
    reserveFileNumber(1, [this](int n) { return Names{at("gone/t1_" + std::to_string(n))}; });
    ADD_FAILURE() << "a number was taken";
  } catch (const tarnvel::FileReservationError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Could not create the file " + at("gone/t1_1") + ": No such file or directory");
  }
  // The files made for the number are removed with it.
  EXPECT_THROW(
      reserveFileNumber(
          1,
          [this](int n) {
            return Names{at("t1_" + std::to_string(n)), at("gone/t2_" + std::to_string(n))};
          }),
      tarnvel::FileReservationError);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace
