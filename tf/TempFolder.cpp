#include "tf/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "tf/TfFailure.h"

namespace tf {

TempFolder::TempFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error)
    throw TfFailure("no temporary folder: " + error.message());
  std::string pattern = (base / "tf-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw TfFailure("cannot make a temporary folder in " + base.string());
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tf
