#include "driver/ParameterPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/FileKinds.h"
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

// What is wrong with the file at `path` for `key`, or "" when nothing is.
std::string faultOf(const std::string& key, const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      return std::string("the file cannot be reached (") + std::strerror(errno) + ").";
    if (key == RAXML_KEY && path.find('/') == std::string::npos)
      return "no such file. raxml.path takes the path of the program (such as "
             "/usr/bin/raxmlHPC); it is not looked up on the search path.";
    return "no such file.";
  }
  // raxml.path is run, not read: whether it can run is checked when RAxML is to run.
  if (key == RAXML_KEY)
    return "";
  if (S_ISDIR(info.st_mode))
    return "a folder, not a file.";
  // The run reads its files whole, and RAxML and tf read the alignment again
  // by name: a device such as /dev/zero would be read without end, and a
  // named pipe would block the run or be empty by the second reading. The
  // outgroup file is never opened: any kind of file serves.
  if (!S_ISREG(info.st_mode) && key != OUTGROUP_KEY)
    return specialFileKind(path) + ", not a regular file.";
  if (access(path.c_str(), R_OK) != 0)
    return std::string("the file cannot be read (") + std::strerror(errno) + ").";
  return "";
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
  const std::string fault = faultOf(key, path);
  if (!fault.empty())
    throw refusal("Error: " + key + "=" + path + ": " + fault);
  return path;
}

}  // namespace tarnvel
