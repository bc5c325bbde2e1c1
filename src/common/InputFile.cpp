/*
 * Opens the path once without blocking and sorts what was opened into an InputFault. When the open
 * fails, it sorts whatever stat finds there instead. The descriptor is kept only for a regular
 * file, whose blocking mode is restored before readAll reads it to the end. Every fault path ends
 * in close, so a faulted object holds no descriptor. A move hands the descriptor over and leaves
 * -1 behind, so only one object closes it.
 */
#include "common/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tarnvel {

std::string fileKindName(mode_t mode) {
  if (S_ISREG(mode))
    return "a regular file";
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISLNK(mode))
    return "a symbolic link";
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

std::string specialFileKindAt(const std::string& path, mode_t mode) {
  struct stat entry = {};
  // The mode came from stat or fstat, which follow links, so only lstat of the path can tell a
  // link from its target. A failing lstat just drops the prefix.
  const bool throughLink = lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  return (throughLink ? "a symbolic link to " : "") + fileKindName(mode);
}

InputFile::InputFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // errno is saved at once, because the stat that follows may change it.
  const int openError = fd_ < 0 ? errno : 0;
  // What was opened or, when the open failed, what stands at the path.
  struct stat info = {};
  // fstat describes the file actually opened; stat runs only when nothing was opened.
  if ((fd_ >= 0 ? fstat(fd_, &info) : stat(path.c_str(), &info)) != 0) {
    fault_ = fd_ >= 0 ? InputFault::Unreadable : InputFault::Unreachable;
    error_ = errno;
  } else if (S_ISDIR(info.st_mode)) {
    fault_ = InputFault::Folder;
  } else if (!S_ISREG(info.st_mode)) {
    fault_ = InputFault::NotRegular;
    kind_ = specialFileKindAt(path, info.st_mode);
  } else if (fd_ < 0) {
    fault_ = InputFault::Unreadable;
    error_ = openError;
  } else {
    const int flags = fcntl(fd_, F_GETFL);
    // With O_NONBLOCK cleared, reads of the regular file block as usual. If either fcntl fails,
    // the file counts as Unreadable with that errno.
    if (flags != -1 && fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != -1)
      return;
    fault_ = InputFault::Unreadable;
    error_ = errno;
  }
  close();
}

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      fault_(other.fault_),
      error_(other.error_),
      kind_(std::move(other.kind_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    fault_ = other.fault_;
    error_ = other.error_;
    kind_ = std::move(other.kind_);
  }
  return *this;
}

std::string InputFile::readAll() {
  if (fd_ < 0)
    throw std::system_error(EBADF, std::generic_category(), "no regular file is open");
  std::string text;
  struct stat info = {};
  // st_size only sizes the reservation. Reading goes on until read returns 0, so a file that grows
  // or shrinks meanwhile is still read to its end.
  if (fstat(fd_, &info) == 0 && info.st_size > 0)
    text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "read");
    }
  }
}

void InputFile::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

}  // namespace tarnvel
