#include "driver/ParameterPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "model/RunFailure.h"

namespace tarnvel {

namespace {

const char* const RAXML_KEY = "raxml.path";
const char* const OUTGROUP_KEY = "outgroup.file";

// What the value of a required key names, for the message that asks for it.
std::string roleOf(const std::string& key) {
  if (key == "input.tree.file")
    return "the reference tree file";
  if (key == "aln.file")
    return "the alignment file";
  if (key == RAXML_KEY)
    return "the RAxML program";
  return "a file";
}

RunFailure refusal(const std::string& text) { return RunFailure(text, RunFailure::Stream::Err); }

RunFailure refusal(const std::string& key, const std::string& path, const std::string& fault) {
  return refusal("Error: " + key + "=" + path + ": " + fault);
}

std::string cannotBeRead(int error) {
  return std::string("the file cannot be read (") + std::strerror(error) + ").";
}

std::string unreachable(const std::string& key, const std::string& path, int error) {
  if (error != ENOENT && error != ENOTDIR)
    return std::string("the file cannot be reached (") + std::strerror(error) + ").";
  if (key == RAXML_KEY && path.find('/') == std::string::npos)
    return "no such file. raxml.path takes the path of the program (such as "
           "/usr/bin/raxmlHPC); it is not looked up on the search path.";
  return "no such file.";
}

// What is wrong with the file at `path` for raxml.path or outgroup.file,
// which the run never reads, or "" when nothing is: only stat is used.
std::string unreadFileFault(const std::string& key, const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0)
    return unreachable(key, path, errno);
  // raxml.path is run, not read: whether it can run is checked when RAxML is to run.
  if (key == RAXML_KEY)
    return "";
  // The outgroup file is never opened: any kind of file but a folder serves.
  if (S_ISDIR(info.st_mode))
    return "a folder, not a file.";
  if (access(path.c_str(), R_OK) != 0)
    return cannotBeRead(errno);
  return "";
}

// What is wrong with `file`, opened from `path` for `key`, or "" when
// nothing is. The run reads its files whole, and RAxML and tf read the
// alignment again by name: a device such as /dev/zero would be read without
// end, and a named pipe would block the run or be empty by the second
// reading.
std::string faultOf(const std::string& key, const std::string& path, const InputFile& file) {
  switch (file.getFault()) {
    case InputFault::None:
      return "";
    case InputFault::Unreachable:
      return unreachable(key, path, file.getError());
    case InputFault::Folder:
      return "a folder, not a file.";
    case InputFault::NotRegular:
      return file.getKind() + ", not a regular file.";
    case InputFault::Unreadable:
      break;
  }
  return cannotBeRead(file.getError());
}

}  // namespace

std::string readFileParameter(const std::map<std::string, std::string>& params,
                              const std::string& key, bool isRequired) {
  const auto found = params.find(key);
  const std::string path = found == params.end() || found->second.empty() ? "none" : found->second;
  if (path == "none") {
    if (isRequired)
      throw refusal("Error: " + key + " is required: give " + roleOf(key) + " as " + key +
                    "=<path>.");
    return path;
  }
  if (key == RAXML_KEY || key == OUTGROUP_KEY) {
    const std::string fault = unreadFileFault(key, path);
    if (!fault.empty())
      throw refusal(key, path, fault);
    return path;
  }
  openFileParameter(key, path);
  return path;
}

InputFile openFileParameter(const std::string& key, const std::string& path) {
  InputFile file(path);
  const std::string fault = faultOf(key, path, file);
  if (!fault.empty())
    throw refusal(key, path, fault);
  return file;
}

std::string readFileParameterText(const std::string& key, const std::string& path) {
  InputFile file = openFileParameter(key, path);
  try {
    return file.readAll();
  } catch (const std::system_error& e) {
    throw refusal(key, path, cannotBeRead(e.code().value()));
  }
}

}  // namespace tarnvel
