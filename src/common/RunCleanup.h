#ifndef TARNVEL_COMMON_RUNCLEANUP_H
#define TARNVEL_COMMON_RUNCLEANUP_H

#include <functional>
#include <string>
#include <vector>

// The files a run must not leave behind if it is interrupted: temporary
// files, and result files while they are still being written under a
// temporary name. A file is registered before it is created and unregistered
// when it is removed or renamed into place. Safe to call from several threads.

namespace tarnvel {

// A path registered n times stays registered until unregistered n times.
void registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(const std::string& path);

// Files whose names an outside program chooses as it goes (numbered
// checkpoints, for one): every file of the current folder whose name
// `belongs` accepts. Returns the key that unregisters them.
int registerTemporaryFileFamily(std::function<bool(const std::string& name)> belongs);
void unregisterTemporaryFileFamily(int key);

// Makes a new folder from `pattern` (ending in "XXXXXX", as mkdtemp takes it)
// and registers it in the same step; returns its path, or the empty text when
// it cannot be made. A registered folder is removed with everything in it.
std::string makeTemporaryFolder(const std::string& pattern);
void unregisterTemporaryFolder(const std::string& path);

// Removes every registered file, family and folder; used when a run is cut
// short.
void removeTemporaryFiles();

// As removeTemporaryFiles, for a process about to end: every later
// registration waits until the process ends, so nothing is created after the
// cleanup.
void removeTemporaryFilesBeforeExit();

// Registers files and families for its own lifetime, whichever way the scope
// is left; the files themselves are not touched when it goes.
class RegisteredTemporaryFiles {
 public:
  RegisteredTemporaryFiles() = default;
  explicit RegisteredTemporaryFiles(const std::vector<std::string>& paths);
  ~RegisteredTemporaryFiles();
  RegisteredTemporaryFiles(const RegisteredTemporaryFiles&) = delete;
  RegisteredTemporaryFiles& operator=(const RegisteredTemporaryFiles&) = delete;

  void add(const std::string& path);
  void addFamily(std::function<bool(const std::string& name)> belongs);

 private:
  std::vector<std::string> paths_;
  std::vector<int> families_;
};

}  // namespace tarnvel

#endif
