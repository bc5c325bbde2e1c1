#ifndef TARNVEL_COMMON_INPUTFILE_H
#define TARNVEL_COMMON_INPUTFILE_H

#include <sys/types.h>

#include <string>

namespace tarnvel {

// What stands in the way of reading a path as a file.
enum class InputFault {
  None,         // a regular file, open for reading
  Unreachable,  // nothing found at the path (getError: ENOENT, ENOTDIR, EACCES on a folder...)
  Folder,
  NotRegular,  // a device, a named pipe, a socket (getKind names it)
  Unreadable,  // a regular file that cannot be opened for reading (getError says why)
};

// A file opened to be read, its kind checked on the opened file itself: a
// check of the path followed by an open of the path can be raced, and a
// named pipe swapped in between would block the open, or the reading, for
// good. The path is opened with O_NONBLOCK, so that a named pipe without a
// writer opens at once, and O_NOCTTY; fstat then says what was opened. Only
// a regular file stays open, O_NONBLOCK cleared, to be read. When the open
// fails, stat tells a missing path, a folder or a special file (a socket
// cannot be opened) from a regular file without read permission. A device is
// opened and closed at once, never read. Move-only; the descriptor is closed
// with the object. One open and two or three stat calls.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  InputFault getFault() const { return fault_; }
  // The errno value behind Unreachable and Unreadable; 0 otherwise.
  int getError() const { return error_; }
  // For NotRegular, what the file is (see specialFileKindAt).
  const std::string& getKind() const { return kind_; }
  // The descriptor of the regular file, owned by the object; -1 after a fault.
  int getDescriptor() const { return fd_; }
  // The whole file from the current offset, in O(size). Throws
  // std::system_error when a read fails or no regular file is open.
  std::string readAll();
  // Closes the file now.
  void close();

 private:
  int fd_ = -1;
  InputFault fault_ = InputFault::None;
  int error_ = 0;
  std::string kind_;
};

// What a file of mode `mode` (st_mode) is, in the words of messages: "a
// regular file", "a folder", "a symbolic link", "a character device", "a
// block device", "a named pipe", "a socket" or "a special file".
std::string fileKindName(mode_t mode);

// What the file at `path`, of mode `mode` (st_mode), is when it is neither a
// regular file nor a folder, in the words of the refusals: "a character
// device", "a block device", "a named pipe", "a socket" or "a special file",
// after "a symbolic link to " when `path` is a link (lstat).
std::string specialFileKindAt(const std::string& path, mode_t mode);

}  // namespace tarnvel

#endif
