/*
 * Builds IQ-TREE's argument lists and runs them. Every command starts with the words from
 * commonWords: alignment, sequence type, model, threads, seed, prefix and fixed flags. withWords
 * then appends the options for its kind of run, and runIqtree runs the list and turns a nonzero
 * status into a TfFailure. The model words come from ModelMapping, so a protein matrix it does not
 * know throws while the command is built, before anything runs.
 */
#include "tf/IqtreeRunner.h"

#include "common/ProgramRunner.h"
#include "tf/IqtreeOutputs.h"
#include "tf/TextFiles.h"
#include "tf/TfFailure.h"

namespace tf {

const char* const IQTREE_PROGRAM = "iqtree2";

namespace {

// Passed to every run, so repeated runs on the same inputs start from the same seed.
const char* const SEED = "1";

std::vector<std::string> commonWords(const std::string& alignment, const ModelText& model,
                                     const std::string& prefix, int threads) {
  return {IQTREE_PROGRAM,
          "-s",
          alignment,
          "-st",
          iqtreeSequenceType(model.type),
          "-m",
          iqtreeModel(model),
          "-nt",
          std::to_string(threads),
          "-seed",
          SEED,
          "-redo",
          "-quiet",
          "-keep-ident",
          "-pre",
          prefix};
}

std::vector<std::string> withWords(std::vector<std::string> words,
                                   const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  // The extra options always follow the common ones.
  return words;
}

}  // namespace

std::vector<std::string> reconstructionCommand(const std::string& alignment, const ModelText& model,
                                               const std::string& prefix, int threads) {
  return withWords(commonWords(alignment, model, prefix, threads),
                   {"-B", std::to_string(RECONSTRUCTION_BOOTSTRAP_REPLICATES)});
}

std::vector<std::string> branchLengthCommand(const std::string& alignment, const ModelText& model,
                                             const std::string& treeFile, const std::string& prefix,
                                             int threads) {
  return withWords(commonWords(alignment, model, prefix, threads), {"-te", treeFile});
}

std::vector<std::string> topologyTestCommand(const std::string& alignment, const ModelText& model,
                                             const std::string& treesFile, int replicates,
                                             const std::string& prefix, int threads) {
  return withWords(commonWords(alignment, model, prefix, threads),
                   {"-z", treesFile, "-zb", std::to_string(replicates), "-zw", "-au", "-n", "0"});
}

void requireIqtreeOnSearchPath() {
  // An empty result from findOnSearchPath means not found. The check runs nothing, so callers can
  // fail before doing any work.
  if (tarnvel::findOnSearchPath(IQTREE_PROGRAM).empty())
    throw TfFailure(std::string(IQTREE_PROGRAM) +
                    " is not on the search path (PATH): install IQ-TREE 2 (the Debian package "
                    "iqtree gives /usr/bin/" +
                    IQTREE_PROGRAM + "), or put the folder holding " + IQTREE_PROGRAM + " on PATH");
}

void runIqtree(const std::vector<std::string>& words, const std::string& outputPath,
               const std::string& prefix) {
  const int status = tarnvel::runProgram(words, outputPath);
  if (status == 0)
    return;
  // A status from 129 to 192 is read as 128 plus a signal number: 137 gives "killed by signal 9",
  // while 1 gives "failed with exit status 1".
  std::string reason = status > 128 && status < 128 + 65
                           ? " was killed by signal " + std::to_string(status - 128)
                           : " failed with exit status " + std::to_string(status);
  // 127 is tested after the line above and replaces its message, since that status can also mean
  // the program could not be started.
  if (status == 127)
    reason = " could not be run, or failed with exit status 127";
  // The captured output is searched first. Only when it holds no ERROR line is the log under
  // prefix read, and the failure is thrown even when neither file has one.
  std::string error = firstErrorLine(readTextFileIfAny(outputPath));
  if (error.empty())
    error = firstErrorLine(readTextFileIfAny(prefix + ".log"));
  throw TfFailure(std::string(IQTREE_PROGRAM) + reason + (error.empty() ? "" : ": " + error));
}

}  // namespace tf
