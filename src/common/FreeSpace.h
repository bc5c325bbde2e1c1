#ifndef TARNVEL_COMMON_FREESPACE_H
#define TARNVEL_COMMON_FREESPACE_H

#include <cstdint>
#include <optional>
#include <string>

namespace tarnvel {

// The bytes this process may still write on the file system of `folder`
// (statvfs: the blocks free to ordinary users; for root, every free block);
// nothing when the file system cannot be asked. Quotas are not counted.
std::optional<std::uintmax_t> availableSpace(const std::string& folder);

// Whether the file system of `folder` has no room left for this process: no
// block or no inode it may take. False when the file system cannot be asked.
bool hasNoSpaceLeft(const std::string& folder);

}  // namespace tarnvel

#endif
