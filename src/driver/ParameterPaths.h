#ifndef TARNVEL_DRIVER_PARAMETERPATHS_H
#define TARNVEL_DRIVER_PARAMETERPATHS_H

#include <map>
#include <string>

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
//     and outgroup.file (never opened). Only stat is used: a named pipe
//     cannot block the check.
// Prints nothing.
std::string readFileParameter(const std::map<std::string, std::string>& params,
                              const std::string& key, bool isRequired);

}  // namespace tarnvel

#endif
