// The room a run counts on a disk: what df calls "Available", for root too.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include "common/FreeSpace.h"
#include "e2e/ProcessRunner.h"

namespace {

struct statvfs diskOf(unsigned long blockSize, fsblkcnt_t free, fsblkcnt_t available) {
  struct statvfs disk = {};
  disk.f_bsize = blockSize;
  disk.f_frsize = blockSize;
  disk.f_blocks = free * 2 + 1;
  disk.f_bfree = free;
  disk.f_bavail = available;
  disk.f_files = 1000;
  disk.f_ffree = 500;
  disk.f_favail = 400;
  return disk;
}

// The blocks kept back for root are not counted, whoever runs: a disk that
// df shows with 85 GB available out of 253 GB free offers 85 GB.
TEST(FreeSpace, AvailableBytesLeaveOutTheBlocksKeptForRoot) {
  const struct {
    unsigned long blockSize;
    fsblkcnt_t free;
    fsblkcnt_t available;
    std::uintmax_t bytes;
  } cases[] = {
      {4096, 61767578, 20751953, 20751953ull * 4096},
      {4096, 1000, 0, 0},  // only the reserved blocks are left
      {1024, 1000, 1000, 1024000},
      {65536, 3, 2, 131072},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::availableBytes(diskOf(c.blockSize, c.free, c.available)), c.bytes)
        << c.free << " free, " << c.available << " available";
}

// The space of a real folder is df's "Available" of its disk. Other tests
// write on the same disk meanwhile: a reading is compared only when the disk
// answered alike just before and just after it.
TEST(FreeSpace, TheDiskOfAFolderIsAskedAndAMissingFolderGivesNothing) {
  tarnvel_test::TempDir dir;
  const std::string folder = dir.path().string();
  bool compared = false;
  for (int attempt = 0; attempt < 100 && !compared; ++attempt) {
    struct statvfs before = {};
    struct statvfs after = {};
    ASSERT_EQ(statvfs(folder.c_str(), &before), 0);
    const std::optional<std::uintmax_t> space = tarnvel::availableSpace(folder);
    ASSERT_EQ(statvfs(folder.c_str(), &after), 0);
    ASSERT_TRUE(space.has_value());
    if (before.f_bavail != after.f_bavail)
      continue;
    EXPECT_EQ(*space, std::uintmax_t{before.f_bavail} * before.f_frsize);
    compared = true;
  }
  EXPECT_TRUE(compared) << "the disk changed around every reading";
  EXPECT_FALSE(tarnvel::availableSpace((dir.path() / "missing").string()).has_value());
  EXPECT_FALSE(tarnvel::hasNoSpaceLeft((dir.path() / "missing").string()));
}

}  // namespace
