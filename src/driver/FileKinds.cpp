#include "driver/FileKinds.h"

#include <sys/stat.h>

namespace tarnvel {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISFIFO(mode))
    return "a named pipe";
  if (S_ISSOCK(mode))
    return "a socket";
  return "a special file";
}

}  // namespace

std::string specialFileKind(const std::string& path) {
  struct stat target = {};
  if (stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode))
    return "";
  struct stat entry = {};
  const bool throughLink = lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  return (throughLink ? "a symbolic link to " : "") + kindOf(target.st_mode);
}

}  // namespace tarnvel
