#ifndef TARNVEL_DRIVER_PARAMETERPATHS_H
#define TARNVEL_DRIVER_PARAMETERPATHS_H

#include <map>
#include <string>

#include "common/InputFile.h"

namespace tarnvel {

// A file parameter (fileParameterKeys), read as Bio++'s getAFilePath reads
// it: an absent or empty value, or "none", means no file and gives "none".
// Each refusal is a RunFailure on standard error naming the key and the
// value:
//   - no file for a required key: "Error: aln.file is required: ...";
//   - a path that names nothing: "Error: aln.file=foo.phy: no such file.";
//   - a folder (except for raxml.path, whose own check, when RAxML is to run,
//     says so), or a file without read permission;
//   - anything else than a regular file (or a symbolic link to one): a
//     device, a named pipe, a socket, except for raxml.path (run, not read)
//     and outgroup.file (never opened). The files the run reads are opened
//     as openFileParameter opens them, and closed at once: a named pipe
//     cannot block the check.
// Prints nothing.
std::string readFileParameter(const std::map<std::string, std::string>& params,
                              const std::string& key, bool isRequired);

// The file `path` of the file parameter `key` (one the run reads: an
// alignment or a tree), opened to be read, its kind checked on the opened
// file (common/InputFile.h): a path checked by readFileParameter may have
// been replaced since. Refuses what readFileParameter refuses, in the same
// words (RunFailure on standard error). Never blocks on a named pipe.
InputFile openFileParameter(const std::string& key, const std::string& path);

// The whole text of that file, read from the descriptor that was checked.
// A failed read is refused naming the key, the value and the cause.
std::string readFileParameterText(const std::string& key, const std::string& path);

}  // namespace tarnvel

#endif
