#include "outside/RunPhyloProgs.h"

#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>
#include <Bpp/Text/TextTools.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

#include "common/FileNumbers.h"
#include "common/FreeSpace.h"
#include "common/ProgramRunner.h"
#include "common/RunCleanup.h"
#include "model/MiscUtilities.h"
#include "model/NewickText.h"
#include "model/PhyloUtilities.h"
#include "model/ProgramNameConstants.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"
#include "outside/FittedBranchLengths.h"
#include "outside/PrivateFolder.h"

// ---------------------------------------------------------------------------
// RAxML
// ---------------------------------------------------------------------------

namespace {

using Words = std::vector<std::string>;

const std::string kGeneTreeRunPrefix = "tmp_tree_ML_estimate_";
const std::string kGeneTreeLogPrefix = "tmp_log_raxml_ML_estimate_";
const std::string kBranchRunPrefix = "tmp_tree_ML_Branch_estimate_";
const std::string kBranchLogPrefix = "tmp_log_raxml_ML_Branch_estimate_";
// The helper runs of a standard ("real") bootstrap, named after the run.
const std::string kSearchRunSuffix = "_search";
const std::string kBootstrapsRunSuffix = "_bootstraps";

std::string raxmlModelName(const std::string& sequenceType, const std::string& model,
                           const std::string& freq, const std::string& inv) {
  if (sequenceType == PROT)
    return "PROTGAMMA" + inv + model + freq;
  if (sequenceType == DNA)
    return "GTRGAMMA" + inv;
  throw bpp::AlphabetException("The specified alphabet does not exist in bio++.");
}

// RAxML refuses a run name whose information file exists.
bool raxmlRunNameTaken(const std::string& runName) { return fexists("RAxML_info." + runName); }

// A gene-tree run number is taken when RAxML has used its run name or the
// name of one of the helper runs of a standard bootstrap.
bool geneTreeRunTaken(int n) {
  const std::string runName = kGeneTreeRunPrefix + bpp::TextTools::toString(n);
  return raxmlRunNameTaken(runName) || raxmlRunNameTaken(runName + kSearchRunSuffix) ||
         raxmlRunNameTaken(runName + kBootstrapsRunSuffix);
}

// The first number from `first` up that `taken` leaves free and whose log
// (logPrefix + n) could be created for this run alone: the log, which the run
// writes anyway, holds the number against other runs in the folder.
int reserveRunNumber(int first, const std::string& logPrefix,
                     const std::function<bool(int)>& taken) {
  try {
    return tarnvel::reserveFileNumber(
        first, [&](int n) { return Words{logPrefix + bpp::TextTools::toString(n)}; }, taken);
  } catch (const tarnvel::FileReservationError& failure) {
    throw tarnvel::RunFailure(failure.what());
  }
}

// The files RAxML writes for the runs named `runNames` ("RAxML_" + kind + "."
// + run name, and numbered checkpoints "RAxML_checkpoint." + run name + "." +
// k): those of a run that did not end are of no use.
std::function<bool(const std::string&)> raxmlFilesOf(const std::vector<std::string>& runNames) {
  return [runNames](const std::string& name) {
    if (name.compare(0, 6, "RAxML_") != 0)
      return false;
    const size_t dot = name.find('.');
    if (dot == std::string::npos)
      return false;
    const std::string rest = name.substr(dot + 1);
    for (const std::string& runName : runNames)
      if (rest == runName || rest.compare(0, runName.size() + 1, runName + ".") == 0)
        return true;
    return false;
  };
}

void appendThreads(Words& words, int threads) {
  words.insert(words.end(), {"-T", bpp::TextTools::toString(threads)});
}

// The words that say a sequential RAxML 8 build was asked for threads.
const std::string kSequentialBuildLine = "Option -T does not have any effect";

// One program run of a sequence that shares one log: its printable line
// ("&>" for the first, "&>>" for the next ones, as a shell would append).
std::string printableLine(const Words& words, const std::string& log, bool first) {
  return tarnvel::quotedCommandLine(words) + (first ? " &> " : " &>> ") + tarnvel::shellQuote(log);
}

// One program run of a RAxML call: what it computes (for messages), its run
// name, the file it must write, and its words.
struct RaxmlStep {
  std::string what;
  std::string runName;
  std::string result;
  Words words;
};

// Whether `path` holds whole Newick trees: it opens and its last character
// other than a blank is ";". A missing, empty or cut-off file (a full disk)
// does not.
bool holdsWholeTrees(const std::string& path) {
  std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
  char last = 0;
  char c = 0;
  while (in.get(c))
    if (!std::isspace(static_cast<unsigned char>(c)))
      last = c;
  return last == ';';
}

// The step as messages name it.
std::string stepLabel(const RaxmlStep& step) {
  return RAXML + " run " + step.runName + " (" + step.what + ")";
}

// A run that ended without its whole result, and why when it is known: a
// working folder whose disk has no room left after the run.
std::string missingResult(const std::string& run, const std::string& result) {
  std::string text = run + " ended without writing " + result;
  if (tarnvel::hasNoSpaceLeft("."))
    text += ": " + std::string(std::strerror(ENOSPC)) + " (the disk of the working folder is full)";
  return text;
}

// Why `step` failed, or the empty text when it ran to its end and wrote its
// result.
std::string stepFailure(const RaxmlStep& step, const tarnvel::ProgramOutcome& outcome) {
  const std::string run = stepLabel(step);
  if (!outcome.started)
    return run + (outcome.startError != 0
                      ? " could not be started: " + std::string(std::strerror(outcome.startError))
                      : " was not started");
  if (outcome.signal != 0)
    return run + " was killed by signal " + std::to_string(outcome.signal);
  if (outcome.status != 0)
    return run + " failed with exit status " + std::to_string(outcome.status);
  if (!holdsWholeTrees(step.result))
    return missingResult(run, step.result);
  return "";
}

// How a sequence of steps ended: why the failed one failed (empty when all
// succeeded), and the errno value of the first failure to write the log.
struct StepsOutcome {
  std::string failure;
  int logError = 0;
};

// Runs each step in turn, holding the slots of `cpus`, all output into `log` (emptied by the
// first, added to by the next ones), stopping at the first that fails.
StepsOutcome runAllIntoLog(const std::vector<RaxmlStep>& steps, const std::string& log,
                           const tarnvel::RaxmlCpus& cpus) {
  StepsOutcome outcome;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const tarnvel::ProgramOutcome run =
        tarnvel::runProgramIntoLog(steps[i].words, log, i > 0, cpus.slotLocks());
    if (outcome.logError == 0)
      outcome.logError = run.logError;
    outcome.failure = stepFailure(steps[i], run);
    if (!outcome.failure.empty())
      break;
  }
  return outcome;
}

// Removes the files of a failed call: RAxML's files of `runNames` and
// `others`; the log too when it could not be written, else it stays for the
// message to name it.
void removeFailedRunFiles(const std::vector<std::string>& runNames,
                          const std::vector<std::string>& others, const std::string& log,
                          int logError) {
  const std::function<bool(const std::string&)> belongs = raxmlFilesOf(runNames);
  std::error_code error;
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(".", error))
    if (belongs(entry.path().filename().string()))
      doomed.push_back(entry.path());
  for (const std::filesystem::path& path : doomed)
    std::filesystem::remove(path, error);
  for (const std::string& other : others)
    std::remove(other.c_str());
  if (logError != 0)
    std::remove(log.c_str());
}

// The failure of a RAxML call whose log is `log`: the log it points to (or
// why it could not be written), then what failed.
tarnvel::RunFailure raxmlFailure(const std::string& log, const StepsOutcome& outcome) {
  const std::string first =
      outcome.logError == 0
          ? "Please see the logfile " + log
          : "Its logfile " + log + " could not be written: " + std::strerror(outcome.logError);
  return tarnvel::RunFailure("\nSystem call to " + RAXML + " failed. " + first + "\n" +
                             outcome.failure + ".");
}

// The runs of a gene tree with standard bootstraps: the best tree, the
// replicates, then their supports drawn on the best tree under `runName`.
std::vector<RaxmlStep> realBootstrapRuns(const std::string& raxmlPath,
                                         const std::string& alignmentFile,
                                         const std::string& runName, const std::string& modelName,
                                         int threads, int replicates, const std::string& seed) {
  const std::string searchName = runName + kSearchRunSuffix;
  const std::string bootstrapsName = runName + kBootstrapsRunSuffix;
  // No "-j" for the search: it would leave a checkpoint file per step.
  Words search = {raxmlPath, "-s", alignmentFile, "-n", searchName, "-m", modelName};
  appendThreads(search, threads);
  search.insert(search.end(), {"-p", seed});
  Words bootstraps = {raxmlPath, "-s", alignmentFile, "-n", bootstrapsName, "-m", modelName, "-j"};
  appendThreads(bootstraps, threads);
  bootstraps.insert(bootstraps.end(),
                    {"-N", bpp::TextTools::toString(replicates), "-b", seed, "-p", seed});
  Words supports = {raxmlPath, "-m", modelName};
  appendThreads(supports, threads);
  supports.insert(supports.end(), {"-f", "b", "-t", "RAxML_bestTree." + searchName, "-z",
                                   "RAxML_bootstrap." + bootstrapsName, "-n", runName});
  return {{"the best tree, step 1 of 3", searchName, "RAxML_bestTree." + searchName, search},
          {"the bootstrap replicates, step 2 of 3", bootstrapsName,
           "RAxML_bootstrap." + bootstrapsName, bootstraps},
          {"the supports on the best tree, step 3 of 3", runName, "RAxML_bipartitions." + runName,
           supports}};
}

}  // namespace

namespace {

void requireBootstrapMode(const std::string& bootstrapMode) {
  if (bootstrapMode != "rapid" && bootstrapMode != "real")
    throw tarnvel::RunFailure("Invalid bootstrap mode specification for " + RAXML +
                              ".\n Exit program. ");
}

}  // namespace

std::string runRAxMLTrees(const std::string& raxmlPath, const std::string& alignmentFile,
                          int runNumber, const std::string& sequenceType, const std::string& model,
                          const std::string& freq, const std::string& inv, int processes,
                          int replicates, const std::string& bootstrapMode) {
  raxmlModelName(sequenceType, model, freq, inv);
  requireBootstrapMode(bootstrapMode);
  const tarnvel::RaxmlCpus cpus(processes);
  return runRAxMLTrees(raxmlPath, alignmentFile, runNumber, sequenceType, model, freq, inv, cpus,
                       replicates, bootstrapMode);
}

std::string runRAxMLTrees(const std::string& raxmlPath, const std::string& alignmentFile,
                          int runNumber, const std::string& sequenceType, const std::string& model,
                          const std::string& freq, const std::string& inv,
                          const tarnvel::RaxmlCpus& cpus, int replicates,
                          const std::string& bootstrapMode) {
  const std::string modelName = raxmlModelName(sequenceType, model, freq, inv);
  const std::string program = tarnvel::programFilePath(raxmlPath);
  requireBootstrapMode(bootstrapMode);

  const int threads = cpus.threads();
  const int n = reserveRunNumber(runNumber, kGeneTreeLogPrefix, geneTreeRunTaken);
  const std::string number = bpp::TextTools::toString(n);
  const std::string log = kGeneTreeLogPrefix + number;
  const std::string runName = kGeneTreeRunPrefix + number;
  const std::string result = "RAxML_bipartitions." + runName;
  const std::vector<std::string> runNames = {runName, runName + kSearchRunSuffix,
                                             runName + kBootstrapsRunSuffix};
  // Removed if the run is interrupted; what stays after it ends is said above.
  tarnvel::RegisteredTemporaryFiles temporary({log});
  temporary.addFamily(raxmlFilesOf(runNames));

  std::vector<RaxmlStep> runs;
  if (bootstrapMode == "rapid") {
    Words words = {program, "-s", alignmentFile, "-n", runName, "-m", modelName, "-j"};
    appendThreads(words, threads);
    words.insert(words.end(), {"-N", bpp::TextTools::toString(replicates), "-x", number, "-p",
                               number, "-f", "a"});
    runs.push_back({"the gene tree", runName, result, words});
  } else {
    runs =
        realBootstrapRuns(program, alignmentFile, runName, modelName, threads, replicates, number);
  }

  std::cout << "\nSystem call to " << RAXML << ": \n";
  for (std::size_t i = 0; i < runs.size(); ++i)
    std::cout << (i == 0 ? "" : "\n") << printableLine(runs[i].words, log, i == 0);
  std::cout.flush();

  const StepsOutcome outcome = runAllIntoLog(runs, log, cpus);
  if (!outcome.failure.empty()) {
    removeFailedRunFiles(runNames, {}, log, outcome.logError);
    throw raxmlFailure(log, outcome);
  }
  std::cout << "\nSystem call to " << RAXML << " succeeded. Tree is in: " << result << std::endl;
  std::remove(log.c_str());
  return result;
}

bool isSequentialRaxml(const std::string& raxmlPath) {
  const tarnvel::PrivateFolder folder;
  const std::string output = folder.file("version");
  const std::string program = std::filesystem::absolute(raxmlPath).string();
  tarnvel::runProgramInFolder({program, "-T", "2", "-v"}, folder.path().string(), output);
  std::ifstream in(output.c_str(), std::ios::in | std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (line.find(kSequentialBuildLine) != std::string::npos)
      return true;
  return false;
}

PhyloTreePtr brlenEstimateRAxML(const std::string& raxmlPath, const std::string& alignmentFile,
                                const PhyloTree& tree, const std::string& sequenceType,
                                const std::string& model, const std::string& freq,
                                const std::string& inv, int processes) {
  return brlenEstimateRAxMLFromRunNumber(raxmlPath, alignmentFile, tree, sequenceType, model, freq,
                                         inv, processes, tarnvel::drawFileNumber());
}

PhyloTreePtr brlenEstimateRAxMLFromRunNumber(const std::string& raxmlPath,
                                             const std::string& alignmentFile,
                                             const PhyloTree& tree, const std::string& sequenceType,
                                             const std::string& model, const std::string& freq,
                                             const std::string& inv, int processes, int runNumber) {
  raxmlModelName(sequenceType, model, freq, inv);
  const tarnvel::RaxmlCpus cpus(processes);
  return brlenEstimateRAxMLFromRunNumber(raxmlPath, alignmentFile, tree, sequenceType, model, freq,
                                         inv, cpus, runNumber);
}

PhyloTreePtr brlenEstimateRAxML(const std::string& raxmlPath, const std::string& alignmentFile,
                                const PhyloTree& tree, const std::string& sequenceType,
                                const std::string& model, const std::string& freq,
                                const std::string& inv, const tarnvel::RaxmlCpus& cpus) {
  return brlenEstimateRAxMLFromRunNumber(raxmlPath, alignmentFile, tree, sequenceType, model, freq,
                                         inv, cpus, tarnvel::drawFileNumber());
}

PhyloTreePtr brlenEstimateRAxMLFromRunNumber(const std::string& raxmlPath,
                                             const std::string& alignmentFile,
                                             const PhyloTree& tree, const std::string& sequenceType,
                                             const std::string& model, const std::string& freq,
                                             const std::string& inv, const tarnvel::RaxmlCpus& cpus,
                                             int runNumber) {
  const std::string modelName = raxmlModelName(sequenceType, model, freq, inv);
  const int threads = cpus.threads();
  const int n = reserveRunNumber(runNumber, kBranchLogPrefix, [](int k) {
    return raxmlRunNameTaken(kBranchRunPrefix + bpp::TextTools::toString(k));
  });
  const std::string number = bpp::TextTools::toString(n);
  const std::string log = kBranchLogPrefix + number;
  const std::string runName = kBranchRunPrefix + number;
  const std::string input = runName + ".raxml_inputtree";
  const std::string result = "RAxML_result." + runName;
  // Removed if the run is interrupted; what stays after it ends is said above.
  tarnvel::RegisteredTemporaryFiles temporary({log, input, result});
  temporary.addFamily(raxmlFilesOf({runName}));

  const PhyloTreePtr supportFree = rmBootstrapValues(tree);
  {
    const PhyloTreePtr resolved = tarnvel::hasMultifurcation(*supportFree)
                                      ? tarnvel::resolveMultifurcations(*supportFree)
                                      : nullptr;
    std::ofstream out(input.c_str(), std::ios::out | std::ios::trunc);
    out << newickText(resolved ? *resolved : *supportFree);
  }

  Words words = {tarnvel::programFilePath(raxmlPath),
                 "-s",
                 alignmentFile,
                 "-n",
                 runName,
                 "-t",
                 input,
                 "-m",
                 modelName,
                 "-j"};
  appendThreads(words, threads);
  words.insert(words.end(), {"-f", "e"});
  const RaxmlStep fit = {"the branch-length fit", runName, result, words};
  std::cout << "\nSystem call to " << RAXML << ": \n"
            << printableLine(words, log, true) << std::endl;
  StepsOutcome outcome = runAllIntoLog({fit}, log, cpus);
  PhyloTreePtr fitted;
  if (outcome.failure.empty()) {
    // Checked before Bio++ reads it: Bio++'s reader leaks what it has read
    // when it throws part-way.
    try {
      fitted = tarnvel::readNewickTreeFile(result, "the tree file \"" + result + "\"");
    } catch (const tarnvel::RunFailure&) {
      outcome.failure = missingResult(stepLabel(fit), result);
    }
  }
  if (!outcome.failure.empty()) {
    removeFailedRunFiles({runName}, {input}, log, outcome.logError);
    throw raxmlFailure(log, outcome);
  }
  std::cout << "\nSystem call to " << RAXML << " succeeded. " << input << std::endl;

  PhyloTreePtr withLengths = tarnvel::copyFittedBranchLengths(*supportFree, *fitted);
  std::remove(log.c_str());
  std::remove(input.c_str());
  std::remove(result.c_str());
  return withLengths;
}
