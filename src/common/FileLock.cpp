/*
 * Retries flock until it ends for a reason other than a signal.
 */
#include "common/FileLock.h"

#include <sys/file.h>

#include <cerrno>

namespace tarnvel {

int lockFile(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace tarnvel
