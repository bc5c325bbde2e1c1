#ifndef TARNVEL_OUTSIDE_PRIVATEFOLDER_H
#define TARNVEL_OUTSIDE_PRIVATEFOLDER_H

#include <filesystem>
#include <string>

namespace tarnvel {

// A private folder for files that must not share the current directory's
// names, made in the system's temporary folder and removed with what it holds.
// Registered as it is made (common/RunCleanup.h): an interrupted run removes
// it with its content. A folder that cannot be made throws RunFailure naming it.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tarnvel

#endif
