/*
 * Creates a uniquely named "tf-XXXXXX" folder under the system temporary folder when constructed,
 * treating an empty returned path as failure, and removes it recursively and unregisters it when
 * destroyed.
 */
#include "tf/TempFolder.h"

#include <filesystem>
#include <system_error>

#include "common/RunCleanup.h"
#include "tf/TfFailure.h"

namespace tf {

TempFolder::TempFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error)
    throw TfFailure("no temporary folder: " + error.message());
  path_ = tarnvel::makeTemporaryFolder((base / "tf-XXXXXX").string());
  if (path_.empty())
    throw TfFailure("cannot make a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
  // Removal errors are ignored so that a destructor run during unwinding does not throw for them.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  tarnvel::unregisterTemporaryFolder(path_);
}

}  // namespace tf
