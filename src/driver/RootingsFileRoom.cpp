/*
 * Checks, before anything is written, that the rootings file of a reference tree will fit on its
 * disk, and formats byte counts for the refusal. requireRoomForRootingsFile compares
 * rootingsFileSize of the tree with the space a SpaceReader reports for the file's folder. It
 * throws a RunFailure on standard error that gives both sizes through sizeText. The two-argument
 * overload passes availableSpace as the reader; the three-argument one lets a caller supply its
 * own.
 */
#include "driver/RootingsFileRoom.h"

#include <cstdio>

#include "common/FreeSpace.h"
#include "driver/FileKinds.h"
#include "driver/OutputPlaces.h"
#include "model/RootingsFileSize.h"
#include "model/RunFailure.h"

namespace tarnvel {

// Below 1000 only the exact count is given; from 1000 up, a rounded size in the largest fitting
// unit is followed by the exact count in brackets.
std::string sizeText(std::uintmax_t bytes) {
  const std::string exact = std::to_string(bytes) + " bytes";
  if (bytes < 1000)
    return exact;
  const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.;
  size_t unit = 0;
  // The bound is 999.95 rather than 1000, so a value that "%.1f" would round up to 1000.0 moves to
  // the next unit instead. For example, 999960 bytes gives 999.96 kB, which becomes 1.0 MB rather
  // than "1000.0 kB". Division stops at EB, the last unit. Likewise, 2203456 bytes gives 2203.456
  // kB, then 2.2 MB.
  while (value >= 999.95 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1000.;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return std::string(text) + " (" + exact + ")";
}

void requireRoomForRootingsFile(const std::string& file, const PhyloTree& referenceTree,
                                const SpaceReader& available) {
  // A device or pipe at the file's name takes what is written to it.
  if (!specialFileKind(file).empty())
    return;
  // The folder's free space is read, not the file's, since the file may not exist yet.
  const std::optional<std::uintmax_t> free = available(folderOf(file));
  if (!free)
    return;
  const std::uintmax_t size = rootingsFileSize(referenceTree);
  if (size <= *free)
    return;
  throw RunFailure(
      "Error: The rootings file " + file + " (every rooting of the reference tree, of " +
          std::to_string(referenceTree.getNumberOfLeaves()) + " species) would take " +
          sizeText(size) + ", more than the " + sizeText(*free) +
          " free on its disk. Nothing was written.\n"
          "Set multi_root.bool=false to search only the rooting of the reference tree as "
          "given, or give as input.tree.file a reference tree of about the family's species, "
          "or free space on that disk.\nEnd of execution.",
      RunFailure::Stream::Err);
}

void requireRoomForRootingsFile(const std::string& file, const PhyloTree& referenceTree) {
  requireRoomForRootingsFile(file, referenceTree, availableSpace);
}

}  // namespace tarnvel
