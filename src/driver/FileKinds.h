#ifndef TARNVEL_DRIVER_FILEKINDS_H
#define TARNVEL_DRIVER_FILEKINDS_H

#include <string>

namespace tarnvel {

// What `path` names when it is neither a regular file nor a folder, in the
// words of the refusals: "a character device", "a block device", "a named
// pipe", "a socket", "a symbolic link to a named pipe"...; "" for a regular
// file, a folder (the callers have their own words for it) or a path that
// names nothing. Only stat and lstat are used: the path is never opened, so a
// named pipe without a writer cannot block the caller. For a file about to
// be read, common/InputFile.h checks the opened file instead.
std::string specialFileKind(const std::string& path);

}  // namespace tarnvel

#endif
