#ifndef TARNVEL_COMMON_FREESPACE_H
#define TARNVEL_COMMON_FREESPACE_H

#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarnvel {

// The bytes of a file system that its users may still write, as df's
// "Available" column gives them: the free blocks less those kept back for
// root (f_bavail), whoever asks. Root may also take the reserved blocks, but
// they are the system's margin, not room for a run's results.
std::uintmax_t availableBytes(const struct statvfs& disk);

// availableBytes of the file system of `folder`; nothing when the file
// system cannot be asked. Quotas are not counted.
std::optional<std::uintmax_t> availableSpace(const std::string& folder);

// Whether the file system of `folder` has no room left for this process: no
// block or no inode it may take (for root, the reserved ones count: a write
// of root fails only once they are gone too). False when the file system
// cannot be asked.
bool hasNoSpaceLeft(const std::string& folder);

}  // namespace tarnvel

#endif
