#ifndef TARNVEL_DRIVER_ALIGNMENTLOCK_H
#define TARNVEL_DRIVER_ALIGNMENTLOCK_H

#include <ostream>
#include <string>

#include "common/InputFile.h"

// Runs on the same alignment in one folder write the same result files (the
// rootings file, the test files of "Slow"): each run holds an advisory lock
// (flock) on the alignment file for its whole length, and a later run waits
// for it. The lock creates no file; it goes when the run ends, however it
// ends, as the kernel drops it with the process.

namespace tarnvel {

class AlignmentLock {
 public:
  // Takes the lock on `alignmentPath` (opened for reading), first writing
  // "Waiting for another Tarnvel run on <path> to finish..." to `notices` when
  // another process holds it. A file that cannot be opened, or that is not a
  // regular file (opened without waiting, see common/InputFile.h: a named
  // pipe cannot block the run here), is not locked: the alignment's reader
  // reports it.
  AlignmentLock(const std::string& alignmentPath, std::ostream& notices);
  AlignmentLock(const AlignmentLock&) = delete;
  AlignmentLock& operator=(const AlignmentLock&) = delete;

 private:
  InputFile file_;
};

}  // namespace tarnvel

#endif
