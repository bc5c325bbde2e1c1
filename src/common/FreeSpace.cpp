#include "common/FreeSpace.h"

#include <sys/statvfs.h>
#include <unistd.h>

namespace tarnvel {

namespace {

// Root may also take the blocks and inodes kept back for it.
bool mayTakeReserved() { return geteuid() == 0; }

}  // namespace

std::uintmax_t availableBytes(const struct statvfs& disk) {
  return static_cast<std::uintmax_t>(disk.f_bavail) * static_cast<std::uintmax_t>(disk.f_frsize);
}

std::optional<std::uintmax_t> availableSpace(const std::string& folder) {
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0)
    return std::nullopt;
  return availableBytes(disk);
}

bool hasNoSpaceLeft(const std::string& folder) {
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0)
    return false;
  const bool reserved = mayTakeReserved();
  const std::uintmax_t blocks = reserved ? disk.f_bfree : disk.f_bavail;
  const std::uintmax_t inodes = reserved ? disk.f_ffree : disk.f_favail;
  // Some file systems count no inodes at all (f_files 0): never short of them.
  return blocks == 0 || (disk.f_files > 0 && inodes == 0);
}

}  // namespace tarnvel
