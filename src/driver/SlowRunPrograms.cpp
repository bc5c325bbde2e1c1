#include "driver/SlowRunPrograms.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/ProgramRunner.h"
#include "model/ProgramNameConstants.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

// The folder of the running program, where the build puts tf too; "" when
// unknown.
std::string ownFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

// What to put on PATH to find tf: the folder of this program when tf lies
// there, else where a build puts it.
std::string whereTfIs() {
  const std::string folder = ownFolder();
  const std::string besideThis = folder + "/" + TF;
  if (!folder.empty() && access(besideThis.c_str(), X_OK) == 0)
    return "put the folder holding it on PATH: export PATH=\"" + folder + ":$PATH\"";
  return "put the folder holding the built tf on PATH (build/src/driver of a build): export "
         "PATH=\"$PWD/build/src/driver:$PATH\"";
}

}  // namespace

void requireSlowRunPrograms(const RunSettings& settings) {
  if (!settings.isSlow())
    return;
  const std::string tf = findOnSearchPath(TF);
  if (tf.empty())
    throw RunFailure("Error: method.name=Slow runs the program " + TF +
                         ", which is not on the search path (PATH). It is built beside tarnvel: " +
                         whereTfIs() + ".",
                     RunFailure::Stream::Err);
  if (runProgramWithOutput({tf, "--check"}, "/dev/null") != 0)
    throw RunFailure("Error: method.name=Slow runs " + tf +
                         ", which cannot answer its scripts here: see its message above.",
                     RunFailure::Stream::Err);
}

}  // namespace tarnvel
