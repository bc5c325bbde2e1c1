#ifndef TARNVEL_DRIVER_ROOTINGSFILEROOM_H
#define TARNVEL_DRIVER_ROOTINGSFILEROOM_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/TreeTypes.h"

// The rootings file holds every rooting of the whole reference tree: about
// 28 bytes per species and rooting, 3.3 GB at 8,000 species. Whether it fits
// on its disk is known from the tree before anything is written.

namespace tarnvel {

// The bytes users may write on the disk of a folder, df's "Available" (see
// common/FreeSpace.h); nothing when unknown.
using SpaceReader = std::function<std::optional<std::uintmax_t>(const std::string& folder)>;

// "812 bytes", or "2.2 MB (2203456 bytes)" from a thousand bytes up.
std::string sizeText(std::uintmax_t bytes);

// Throws RunFailure (standard error) when the rootings file `file` of
// `referenceTree` (the tree as given, see model/RootingsFileSize.h) is
// larger than the space `available` reads for its folder, giving both sizes
// and the ways out. Nothing is checked when that space is unknown, or when
// a device or pipe stands at the name (it is written as it is).
void requireRoomForRootingsFile(const std::string& file, const PhyloTree& referenceTree,
                                const SpaceReader& available);
// The same, with the space of the file system (common/FreeSpace.h).
void requireRoomForRootingsFile(const std::string& file, const PhyloTree& referenceTree);

}  // namespace tarnvel

#endif
