#ifndef TARNVEL_TF_TEMPFOLDER_H
#define TARNVEL_TF_TEMPFOLDER_H

#include <string>

namespace tf {

// A new folder, readable by its owner only, under the system's temporary
// folder ($TMPDIR or /tmp), named "tf-" and six random characters. It is
// removed with everything in it when the object goes, or when tf is
// interrupted (it is registered for that). Throws TfFailure when it cannot be
// made.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file of this folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tf

#endif
