/*
 * Holds an exclusive flock on the alignment for the object's lifetime: a non-blocking try first,
 * so the waiting notice is written only when another holder exists.
 */
#include "driver/AlignmentLock.h"

#include <sys/file.h>

#include <cerrno>

#include "common/FileLock.h"

namespace tarnvel {

AlignmentLock::AlignmentLock(const std::string& alignmentPath, std::ostream& notices)
    : file_(alignmentPath) {
  // An unopened or refused file leaves no descriptor, and the run goes on unlocked.
  if (file_.getDescriptor() < 0)
    return;
  if (lockFile(file_.getDescriptor(), LOCK_EX | LOCK_NB) == 0)
    return;
  if (errno == EWOULDBLOCK) {
    notices << "Waiting for another Tarnvel run on " << alignmentPath << " to finish..."
            << std::endl;
    if (lockFile(file_.getDescriptor(), LOCK_EX) == 0)
      return;
  }
  // A file system without locks: the run goes on unlocked.
  file_.close();
}

}  // namespace tarnvel
