#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/RunCleanup.h"

namespace tarnvel {

namespace {

AtomicFileError writeError(const std::string& path, int error) {
  return AtomicFileError(
      "could not write the file " + path +
          (error != 0 ? std::string(": ") + std::strerror(error) : std::string()),
      error);
}

// Creates a new file named `path` + ".tmp" + the process id + "." + a count,
// exclusively, with the permissions of any new file (umask applied); returns
// its name and puts its open descriptor in `fd`.
std::string createTemporaryBeside(const std::string& path, int& fd) {
  static std::atomic<unsigned long> count{0};
  for (;;) {
    const std::string name =
        path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(count.fetch_add(1));
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return name;
    if (errno != EEXIST)
      throw writeError(path, errno);
  }
}

// A device, pipe or other special file at the name is written as it is:
// renaming a file over it would replace it (for /dev/null, say).
bool isSpecialFile(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path), out_(nullptr) {
  if (isSpecialFile(path_)) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
      throw writeError(path_, errno);
  } else {
    temporary_ = createTemporaryBeside(path_, fd_);
    registerTemporaryFile(temporary_);
  }
  buffer_ = std::make_unique<DescriptorBuffer>(fd_);
  out_.rdbuf(buffer_.get());
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) {
    out_.rdbuf(nullptr);
    buffer_.reset();  // writes out what is pending, as closing a stream would
    close(fd_);
  }
  if (committed_ || temporary_.empty())
    return;
  std::remove(temporary_.c_str());
  unregisterTemporaryFile(temporary_);
}

void AtomicFile::commit() {
  out_.flush();
  bool written = buffer_->writePending() && static_cast<bool>(out_);
  int error = buffer_->error();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && written) {
    error = errno;
    written = false;
  }
  if (temporary_.empty()) {
    committed_ = true;
    if (!written)
      throw writeError(path_, error);
    return;
  }
  if (written && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = errno;
    written = false;
  }
  if (!written) {
    std::remove(temporary_.c_str());
    unregisterTemporaryFile(temporary_);
    committed_ = true;  // nothing is left to remove
    throw writeError(path_, error);
  }
  unregisterTemporaryFile(temporary_);
  committed_ = true;
}

void writeFileAtomically(const std::string& path, const std::string& text) {
  AtomicFile file(path);
  file.stream() << text;
  file.commit();
}

}  // namespace tarnvel
