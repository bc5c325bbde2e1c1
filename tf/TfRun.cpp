/*
 * runTf installs the interruption message, parses the command-line words, and then either checks
 * for IQ-TREE or answers one control script; any exception becomes one line on standard error and
 * status 1. answerControlScript reads the script under a size cap, parses it and rejects clashing
 * outputs. It then computes every output inside a TempFolder and writes files only after that
 * folder is gone.
 */
#include "tf/TfRun.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/Interruption.h"
#include "tf/ControlScript.h"
#include "tf/IqtreeRunner.h"
#include "tf/ScriptAnswers.h"
#include "tf/TempFolder.h"
#include "tf/TextFiles.h"
#include "tf/TfFailure.h"

namespace tf {

namespace {

// A control script is a few lines; anything longer is not one.
const size_t MAX_SCRIPT_BYTES = 65536;

// The files a script form reads and writes, gathered only to check that no output overwrites
// another named file.
struct FileRoles {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

FileRoles rolesOf(const ReconstructionScript& script) {
  return {{script.alignment}, {script.report, script.tree}};
}
FileRoles rolesOf(const BranchLengthScript& script) {
  // The input tree is read before the output is written: the two may be one file.
  return {{script.alignment}, {script.outputTree}};
}
FileRoles rolesOf(const TopologyTestScript& script) {
  return {{script.alignment, script.trees}, {script.report}};
}

// One spelling per file, whether it exists yet or not.
std::string sameFileKey(const std::string& path) {
  // weakly_canonical resolves the part of the path that exists, so "d/../x.txt" and "x.txt" give
  // one key; when it fails, a lexically normalized absolute path is used instead.
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (!error)
    return canonical.string();
  return std::filesystem::absolute(path, error).lexically_normal().string();
}

// No output may replace an input or another output.
void requireDistinctOutputs(const FileRoles& roles) {
  std::set<std::string> taken;
  // Inputs are entered first, so an output equal to an input fails the insert; repeated inputs are
  // allowed.
  for (const std::string& input : roles.inputs)
    taken.insert(sameFileKey(input));
  for (const std::string& output : roles.outputs)
    if (!taken.insert(sameFileKey(output)).second)
      throw TfFailure("the output file " + output +
                      " is also an input or another output of the script");
}

std::string interruptionLine(const std::string& signalName) {
  return "tf: interrupted (" + signalName + "); its temporary folder was removed.";
}

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  return text;
}

// A whole number from 1 to MAX_THREADS, digits only.
bool isThreadCount(const std::string& word) {
  // The length limit keeps std::stoi in range, and the leading-zero test rejects "0" and "01";
  // "1024" passes and "1025" fails the final comparison.
  if (word.empty() || word.size() > 4 || word[0] == '0')
    return false;
  for (const char c : word)
    if (c < '0' || c > '9')
      return false;
  return std::stoi(word) <= MAX_THREADS;
}

}  // namespace

void answerControlScript(const std::string& scriptPath, int threads) {
  const std::string text = readTextFile(scriptPath, "control script", MAX_SCRIPT_BYTES);
  ControlScript script;
  try {
    script = parseControlScript(text);
  } catch (const TfFailure& refusal) {
    throw TfFailure("control script " + scriptPath + " refused: " + refusal.what());
  }
  // Done before the temporary folder is made or IQ-TREE runs, so a clash stops tf with no file
  // written.
  std::visit([](const auto& form) { requireDistinctOutputs(rolesOf(form)); }, script);

  std::vector<OutputFile> outputs;
  {
    // The block ends before writing, so the folder is removed even when an answer throws, and
    // before any output is written.
    const TempFolder folder;
    outputs = std::visit(
        [&folder, threads](const auto& form) {
          using Form = std::decay_t<decltype(form)>;
          if constexpr (std::is_same_v<Form, ReconstructionScript>)
            return answerReconstruction(form, folder, threads);
          else if constexpr (std::is_same_v<Form, BranchLengthScript>)
            return answerBranchLengths(form, folder, threads);
          else
            return answerTopologyTest(form, folder, threads);
        },
        script);
  }
  // Each file is written atomically but one after another, so a failure on a later file leaves the
  // earlier ones in place.
  for (const OutputFile& output : outputs)
    writeTextFile(output.path, output.text);
}

TfArguments parseTfArguments(const std::vector<std::string>& words) {
  const TfFailure usage("usage: tf [--threads N] <control script>, or tf --check");
  TfArguments arguments;
  if (!words.empty() && words[0] == "--check") {
    if (words.size() != 1)
      throw usage;
    arguments.checkOnly = true;
    return arguments;
  }
  // next is the index of the script word: ["--threads", "4", "s"] gives threads 4 and next 2, and
  // exactly one word must follow.
  size_t next = 0;
  if (!words.empty() && words[0] == "--threads") {
    if (words.size() < 2 || !isThreadCount(words[1]))
      throw usage;
    arguments.threads = std::stoi(words[1]);
    next = 2;
  }
  if (words.size() != next + 1)
    throw usage;
  arguments.script = words[next];
  return arguments;
}

int runTf(int argc, char* argv[]) {
  tarnvel::handleInterruptions(interruptionLine);
  try {
    const TfArguments arguments = parseTfArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.checkOnly)
      requireIqtreeOnSearchPath();
    else
      answerControlScript(arguments.script, arguments.threads);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tf: " << oneLine(e.what()) << std::endl;
    return 1;
  }
}

}  // namespace tf
