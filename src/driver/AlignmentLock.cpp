#include "driver/AlignmentLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileLock.h"

namespace tarnvel {

AlignmentLock::AlignmentLock(const std::string& alignmentPath, std::ostream& notices) {
  fd_ = open(alignmentPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    return;
  if (lockFile(fd_, LOCK_EX | LOCK_NB) == 0)
    return;
  if (errno == EWOULDBLOCK) {
    notices << "Waiting for another Tarnvel run on " << alignmentPath << " to finish..."
            << std::endl;
    if (lockFile(fd_, LOCK_EX) == 0)
      return;
  }
  // A file system without locks: the run goes on unlocked.
  close(fd_);
  fd_ = -1;
}

AlignmentLock::~AlignmentLock() {
  if (fd_ >= 0)
    close(fd_);
}

}  // namespace tarnvel
