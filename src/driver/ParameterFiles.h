#ifndef TARNVEL_DRIVER_PARAMETERFILES_H
#define TARNVEL_DRIVER_PARAMETERFILES_H

#include <map>
#include <string>
#include <vector>

namespace tarnvel {

// One key=value argument as Bio++'s parameter reader takes it, with the value
// as it was written before the reader removed its blanks.
struct ParameterSetting {
  std::string key;         // blanks removed
  std::string value;       // blanks removed: what the run uses
  std::string givenValue;  // comments cut, outer blanks trimmed, inner blanks kept
  bool isParameterFile() const { return key == "param" || key == "params"; }
  bool hadInnerBlank() const { return givenValue != value; }
};

// The settings of the command-line arguments (program name excluded), in the
// order Bio++'s reader applies them: each `param=<file>` (or `params=`)
// setting is kept and followed at once by the settings of its file, nested
// files likewise. Each argument or file line loses its comments (from "#",
// from "//", and from "/*" up to a "*/" of the same line) and then every
// blank; a line ending with "\" goes on with the next one; an argument
// without "=" is skipped. A parameter file given by an empty name, or
// naming a missing file, a file that cannot be reached (a folder on its path
// that cannot be entered: the cause is named), a folder, anything else than
// a regular file (a device, a named pipe, a socket: found on the file opened
// without waiting, see common/InputFile.h, and never read) or a file that
// cannot be read, is refused with a RunFailure naming the setting (a name
// written with blanks that reaches no file is left to
// checkBlanksInFileValues). A file that includes itself, directly or through
// others, is refused with a RunFailure naming the chain ("a.txt -> b.txt ->
// a.txt"), before anything is printed. Files are compared as opened (device
// and inode numbers, see fstat), named as written: two names of one file (a
// link, /dev/fd/N) are one file, and a file deleted while still open
// (/dev/fd/N, /proc/self/fd/N, or the /dev/stdin of a large here-document) is
// read like any other. A file given again once it was read is refused too
// (RunFailure), even without a cycle: under the same name, as Bio++'s reader
// refuses it, or under another name of the same file, the message then
// naming both. A command-line argument holding a line
// break followed by more than blanks is refused (RunFailure) before any file
// is read: Bio++'s reader would take it as one line. Reads each file once,
// from the descriptor it checked; prints nothing.
std::vector<ParameterSetting> expandParameterArguments(const std::vector<std::string>& arguments);

// The settings of expandParameterArguments, with the lines Bio++'s reader
// prints on standard output as it reads the same arguments, in its order:
// "Parsing file <name> for options." as each parameter file is reached, and
// "WARNING!!! Parameter '<text>' has been ignored." for each argument or
// line that holds text but no "=". Bio++'s reader opens the files again by
// name, which a file swapped for a named pipe would block: the run reads
// them here only, and prints these lines itself.
struct ParameterReading {
  std::vector<ParameterSetting> settings;
  std::vector<std::string> printedLines;
};
ParameterReading readParameterSettings(const std::vector<std::string>& arguments);

// The map these settings give: the last value of a key wins; the settings
// naming parameter files are left out.
std::map<std::string, std::string> toParameterMap(const std::vector<ParameterSetting>& settings);

}  // namespace tarnvel

#endif
