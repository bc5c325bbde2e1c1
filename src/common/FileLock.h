#ifndef TARNVEL_COMMON_FILELOCK_H
#define TARNVEL_COMMON_FILELOCK_H

namespace tarnvel {

// flock(fd, operation), tried again when a signal interrupts it. Returns 0 or
// -1 with errno set, as flock does (EWOULDBLOCK for LOCK_NB on a held lock).
int lockFile(int fd, int operation);

}  // namespace tarnvel

#endif
