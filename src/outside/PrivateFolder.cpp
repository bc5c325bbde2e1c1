/*
 * Makes a uniquely named folder under the system temporary folder, or under /tmp when none is
 * found, and throws when the call returns an empty path. The destructor removes the folder with
 * its content and unregisters it from cleanup.
 */
#include "outside/PrivateFolder.h"

#include <cerrno>
#include <cstring>

#include "common/RunCleanup.h"
#include "model/RunFailure.h"

namespace tarnvel {

PrivateFolder::PrivateFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  const std::string pattern =
      ((error ? std::filesystem::path("/tmp") : base) / "tarnvel-XXXXXX").string();
  path_ = makeTemporaryFolder(pattern);
  if (path_.empty())
    throw RunFailure("Could not make a temporary folder " + pattern + ": " + std::strerror(errno));
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  // Errors are ignored here so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
  unregisterTemporaryFolder(path_.string());
}

}  // namespace tarnvel
