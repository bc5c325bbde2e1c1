#ifndef TARNVEL_DRIVER_PARAMETERINPUT_H
#define TARNVEL_DRIVER_PARAMETERINPUT_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "driver/ParameterFiles.h"

namespace tarnvel {

// The key=value map of the command line, `param=<file>` arguments expanded in
// place (the last value of a key wins), as Bio++'s reader makes it, with the
// lines that reader prints printed on standard output (readParameterSettings:
// the files are read once, by this program, from checked descriptors). A
// cycle of parameter files, and a parameter file that cannot be read, are
// refused (RunFailure) before anything is printed. Then each unknown key
// draws one warning on `warnings`, and the file values written with blanks
// are checked (checkBlanksInFileValues).
std::map<std::string, std::string> readParameterArguments(int argc, char* argv[],
                                                          std::ostream& warnings);

// Bio++ removes every blank from a value, so a file name with a blank cannot
// be given. A file parameter (or a parameter file) whose value was written
// with a blank is refused (RunFailure) when no file has the name without
// blanks, or when that name cannot be reached (the cause is named); when a
// file has it, the run goes on with a warning on `warnings` saying which
// file is read. For a file parameter only the setting that wins counts.
void checkBlanksInFileValues(const std::vector<ParameterSetting>& settings,
                             std::ostream& warnings);

}  // namespace tarnvel

#endif
