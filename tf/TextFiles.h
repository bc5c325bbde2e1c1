#ifndef TARNVEL_TF_TEXTFILES_H
#define TARNVEL_TF_TEXTFILES_H

#include <string>

namespace tf {

// The whole content of a file. Throws TfFailure, naming `what` and the path,
// when it cannot be read or is longer than `maxBytes`.
std::string readTextFile(const std::string& path, const std::string& what,
                         size_t maxBytes = static_cast<size_t>(1) << 30);

// The whole content of a file, or the empty text when it cannot be read.
std::string readTextFileIfAny(const std::string& path);

// Writes `text` to `path` under a temporary name beside it, then renames it
// into place (replacing any file of that name). Throws TfFailure when the file
// cannot be written entirely.
void writeTextFile(const std::string& path, const std::string& text);

}  // namespace tf

#endif
