#ifndef TARNVEL_COMMON_RUNCLEANUP_H
#define TARNVEL_COMMON_RUNCLEANUP_H

#include <string>

// The files a run must not leave behind if it is interrupted: temporary
// files, and result files while they are still being written under a
// temporary name. A file is registered when it is created and unregistered
// when it is removed or renamed into place. Safe to call from several threads.

namespace tarnvel {

void registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(const std::string& path);

// Removes every registered file; used when a run is cut short.
void removeTemporaryFiles();

}  // namespace tarnvel

#endif
