/*
 * Classifies a path by stat alone; regular files, folders and paths stat cannot reach give "", and
 * other modes go to specialFileKindAt.
 */
#include "driver/FileKinds.h"

#include <sys/stat.h>

#include "common/InputFile.h"

namespace tarnvel {

std::string specialFileKind(const std::string& path) {
  struct stat target = {};
  if (stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode))
    return "";
  return specialFileKindAt(path, target.st_mode);
}

}  // namespace tarnvel
