#include "outside/RunPhyloProgs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

#include <Bpp/Phyl/Io/Newick.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>
#include <Bpp/Text/TextTools.h>

#include "common/CpuSlots.h"
#include "common/FileNumbers.h"
#include "common/UsableCpus.h"
#include "model/MiscUtilities.h"
#include "model/PhyloUtilities.h"
#include "model/ProgramNameConstants.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"
#include "common/ProgramRunner.h"
#include "common/RunCleanup.h"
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

// The threads of a RAxML run, always given: without "-T", Debian's raxmlHPC
// (a wrapper around the threaded builds) takes every core of the machine.
// The threaded builds take no fewer than 2 (asked for 1, RAxML itself raises
// it to 2); a sequential build ignores the option. Never more than the CPUs
// this process may use: RAxML's threads wait for each other by spinning, and
// more threads than CPUs can stall a run for many minutes. (Below 2 usable
// CPUs the run has checked that RAxML is a sequential build.)
const int kFewestRaxmlThreads = 2;

int raxmlThreads(int processes, const std::vector<int>& usableCpus) {
  return std::min(std::max(processes, kFewestRaxmlThreads), static_cast<int>(usableCpus.size()));
}

void appendThreads(Words& words, int threads) {
  words.insert(words.end(), {"-T", bpp::TextTools::toString(threads)});
}

// The CPU slots of the machine, one object for the process so that a lock
// folder that cannot be used is reported once.
tarnvel::CpuSlots& machineCpuSlots() {
  static tarnvel::CpuSlots slots;
  return slots;
}

// The words that say a sequential RAxML 8 build was asked for threads.
const std::string kSequentialBuildLine = "Option -T does not have any effect";

// One program run of a sequence that shares one log: its printable line
// ("&>" for the first, "&>>" for the next ones, as a shell would append).
std::string printableLine(const Words& words, const std::string& log, bool first) {
  return tarnvel::quotedCommandLine(words) + (first ? " &> " : " &>> ") + tarnvel::shellQuote(log);
}

// Runs each program in turn, all output into `log`, stopping at the first that
// fails; returns the status of the last run.
int runAllIntoLog(const std::vector<Words>& runs, const std::string& log) {
  if (runs.size() == 1)
    return tarnvel::runProgram(runs.front(), log);
  const std::string part = log + ".part";
  std::ofstream(log.c_str(), std::ios::out | std::ios::trunc).close();
  int status = 0;
  for (const Words& words : runs) {
    status = tarnvel::runProgram(words, part);
    {
      std::ifstream in(part.c_str(), std::ios::in | std::ios::binary);
      std::ofstream out(log.c_str(), std::ios::out | std::ios::app | std::ios::binary);
      out << in.rdbuf();
    }
    std::remove(part.c_str());
    if (status != 0)
      break;
  }
  return status;
}

tarnvel::RunFailure raxmlFailure(const std::string& log) {
  return tarnvel::RunFailure("\nSystem call to " + RAXML + " failed. Please see the logfile " +
                             log);
}

// The runs of a gene tree with standard bootstraps: the best tree, the
// replicates, then their supports drawn on the best tree under `runName`.
std::vector<Words> realBootstrapRuns(const std::string& raxmlPath, const std::string& alignmentFile,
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
  return {search, bootstraps, supports};
}

}  // namespace

std::string runRAxMLTrees(const std::string& raxmlPath, const std::string& alignmentFile,
                          int runNumber, const std::string& sequenceType, const std::string& model,
                          const std::string& freq, const std::string& inv, int processes,
                          int replicates, const std::string& bootstrapMode) {
  const std::string modelName = raxmlModelName(sequenceType, model, freq, inv);
  const std::string program = tarnvel::programFilePath(raxmlPath);
  if (bootstrapMode != "rapid" && bootstrapMode != "real")
    throw tarnvel::RunFailure("Invalid bootstrap mode specification for " + RAXML +
                              ".\n Exit program. ");

  const std::vector<int> cpus = tarnvel::usableCpus();
  const int threads = raxmlThreads(processes, cpus);
  const int n = reserveRunNumber(runNumber, kGeneTreeLogPrefix, geneTreeRunTaken);
  const std::string number = bpp::TextTools::toString(n);
  const std::string log = kGeneTreeLogPrefix + number;
  const std::string runName = kGeneTreeRunPrefix + number;
  const std::string result = "RAxML_bipartitions." + runName;
  // Removed if the run is interrupted; what stays after it ends is said above.
  tarnvel::RegisteredTemporaryFiles temporary({log, log + ".part"});
  temporary.addFamily(
      raxmlFilesOf({runName, runName + kSearchRunSuffix, runName + kBootstrapsRunSuffix}));

  std::vector<Words> runs;
  if (bootstrapMode == "rapid") {
    Words words = {program, "-s", alignmentFile, "-n", runName, "-m", modelName, "-j"};
    appendThreads(words, threads);
    words.insert(words.end(), {"-N", bpp::TextTools::toString(replicates), "-x", number, "-p",
                               number, "-f", "a"});
    runs.push_back(words);
  } else {
    runs = realBootstrapRuns(program, alignmentFile, runName, modelName, threads, replicates,
                             number);
  }

  // Held through the runs, one after the other.
  const tarnvel::CpuReservation held = machineCpuSlots().reserve(cpus, threads, RAXML);
  std::cout << "\nSystem call to " << RAXML << ": \n";
  for (std::size_t i = 0; i < runs.size(); ++i)
    std::cout << (i == 0 ? "" : "\n") << printableLine(runs[i], log, i == 0);
  std::cout.flush();

  if (runAllIntoLog(runs, log) != 0)
    throw raxmlFailure(log);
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
  const std::string modelName = raxmlModelName(sequenceType, model, freq, inv);
  const std::vector<int> cpus = tarnvel::usableCpus();
  const int threads = raxmlThreads(processes, cpus);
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

  Words words = {tarnvel::programFilePath(raxmlPath), "-s", alignmentFile, "-n", runName,
                 "-t", input, "-m", modelName, "-j"};
  appendThreads(words, threads);
  words.insert(words.end(), {"-f", "e"});
  {
    const tarnvel::CpuReservation held = machineCpuSlots().reserve(cpus, threads, RAXML);
    std::cout << "\nSystem call to " << RAXML << ": \n"
              << printableLine(words, log, true) << std::endl;
    if (tarnvel::runProgram(words, log) != 0)
      throw raxmlFailure(log);
  }
  std::cout << "\nSystem call to " << RAXML << " succeeded. " << input << std::endl;

  const bpp::Newick newick(true, false);
  const PhyloTreePtr fitted(newick.read(result));
  PhyloTreePtr withLengths = tarnvel::copyFittedBranchLengths(*supportFree, *fitted);
  std::remove(log.c_str());
  std::remove(input.c_str());
  std::remove(result.c_str());
  return withLengths;
}
