#ifndef TARNVEL_COMMON_ATOMICFILE_H
#define TARNVEL_COMMON_ATOMICFILE_H

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "common/DescriptorBuffer.h"

// A result file written under a temporary name beside it and renamed into
// place once complete: a reader, or a run cut short, never sees a half-written
// file under the real name. The rename replaces a symbolic link at the real
// name by the file itself; it never writes through the link. A device or pipe
// at the name (/dev/null, a named pipe) is written as it is, not replaced.

namespace tarnvel {

// A result file that could not be written; what() names the file and the reason.
// error() is the errno value of the failure, 0 when none is known.
class AtomicFileError : public std::runtime_error {
 public:
  AtomicFileError(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

class AtomicFile {
 public:
  // Creates the temporary file (path + ".tmp" + the process id + "." + a
  // count, made exclusively) and registers it for removal should the run be cut short.
  // Throws AtomicFileError when it cannot be created.
  explicit AtomicFile(const std::string& path);
  // Removes the temporary file unless commit() renamed it.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::ostream& stream() { return out_; }
  const std::string& temporaryPath() const { return temporary_; }

  // Closes the file and renames it to the real name. Throws AtomicFileError
  // when a write failed (with the errno value of the first write that
  // failed), or the closing or the rename did; the temporary file is then
  // removed.
  void commit();

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::ostream out_;
  bool committed_ = false;
};

// Writes `text` to `path` through an AtomicFile.
void writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace tarnvel

#endif
