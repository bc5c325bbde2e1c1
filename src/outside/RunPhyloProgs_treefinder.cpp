// The tf runs of RunPhyloProgs: reconstructions, branch-length fits and
// topology tests, and the readers of the test reports.
#include "outside/RunPhyloProgs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include <Bpp/Phyl/Io/Newick.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>

#include "common/AtomicFile.h"
#include "common/FileNumbers.h"
#include "common/ProgramRunner.h"
#include "common/RunCleanup.h"
#include "model/PhyloUtilities.h"
#include "model/ProgramNameConstants.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"
#include "outside/PrivateFolder.h"

namespace {

using tarnvel::RunFailure;

const std::string kScriptSuffix = ".tl";
const std::string kBranchFilePrefix = "tmp_tree_ML_estimate_";

// Report lines: the p-values of one tree, and the tree estimated for it.
const std::string kSupportMarker = "{PairedSitesSupport->";
const std::string kTreeStart = "Phylogeny->";
const std::string kTreeEnd = ",SubstitutionModel->";
// The order of the p-values in a support line.
const std::vector<std::string> kSupportOrder = {"ELW", "BP", "KH", "SH", "WSH", "AU"};

// The last words of every script form: tf saves the tree and quits.
const std::string kSaveTree = "\"];SaveTree[t1,\"";
const std::string kNewickAndQuit = "\",Format->\"NEWICK\"];Quit\n";
const std::string kSaveReport = "];\nSaveReport[t1, \"";

void requireKnownSequenceType(const std::string& sequenceType) {
  if (sequenceType != PROT && sequenceType != DNA)
    throw bpp::AlphabetException("The specified alphabet does not exist in bio++.");
}

// The model of the branch-length fits and the tests, without its number of
// rate categories.
std::string fixedModelText(const std::string& sequenceType) {
  requireKnownSequenceType(sequenceType);
  return sequenceType == PROT ? "WAG[,Empirical]:GI[Optimum]:"
                              : "GTR[Optimum,Empirical]:GI[Optimum]:";
}

// A script names files between double quotes, one script line each: a name
// holding a double quote or a line end would change what tf reads.
void requireScriptableNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.find_first_of("\"\n\r") != std::string::npos)
      throw RunFailure("Cannot hand the file " + name + " to " + TF +
                       ": a control script cannot hold a file name with a double quote or a "
                       "line end.");
  }
}

// Writes `text` to `path` under a temporary name renamed into place; a file
// that cannot be written ends the run with a message naming it and, when
// known, the reason.
void writeTextFile(const std::string& path, const std::string& text,
                   const std::string& description) {
  try {
    tarnvel::writeFileAtomically(path, text);
  } catch (const tarnvel::AtomicFileError& failure) {
    const int error = failure.error();
    throw RunFailure("Could not write the " + description + " " + path +
                     (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }
}

std::string scriptNameFor(const std::string& alignmentFile) {
  return alignmentFile + kScriptSuffix;
}

void writeControlScript(const std::string& script, const std::string& text) {
  writeTextFile(script, text, TF + " control script");
}

// Runs tf on `script`; a non-zero status ends the run naming the script, by
// `shownName` when given.
void runTf(const std::string& script, const std::string& shownName = "") {
  if (tarnvel::runProgramWithOutput({TF, script}, "/dev/null") != 0)
    throw RunFailure("System call to " + TF + " failed : cf. " +
                     (shownName.empty() ? script : shownName));
}

// The files of the branch-length fit numbered `runNumber`.
std::string fitInputName(int runNumber) {
  return kBranchFilePrefix + std::to_string(runNumber) + ".tf_inputtree";
}
std::string fitOutputName(int runNumber) {
  return kBranchFilePrefix + std::to_string(runNumber) + ".tf_tree";
}

// The success line of a run that prints one, then the script goes.
void reportSuccessAndRemove(const std::string& script) {
  std::cout << "System call to " << TF << " succeeded." << std::endl;
  std::remove(script.c_str());
}

std::string newickLine(const PhyloTree& tree) { return newickText(tree); }

std::string testReportName(const std::string& alignmentFile, const std::string& reportFile) {
  return reportFile.empty() ? alignmentFile + "_test.log" : reportFile;
}

// Writes `treesText` to the trees file of the alignment and runs the test.
void runTestOnTrees(const std::string& alignmentFile, const std::string& treesText,
                    const std::string& reportFile, const std::string& sequenceType) {
  const std::string model = fixedModelText(sequenceType);
  const std::string trees = alignmentFile + "_test.trees";
  const std::string report = testReportName(alignmentFile, reportFile);
  const std::string script = scriptNameFor(alignmentFile);
  // Removed if the run is interrupted, the trees and report of an unfinished
  // test with it; after it ends, as said in the header.
  tarnvel::RegisteredTemporaryFiles temporary({script, trees, report});
  requireScriptableNames({alignmentFile, trees, report});

  writeTextFile(trees, treesText, "trees file of a " + TF + " test");
  writeControlScript(script, "t1=TestTopologies[\"" + alignmentFile + "\",\"" + trees +
                                 "\",SubstitutionModel->" + model +
                                 "8,NReplicates->10000,EdgeOptimizationOff->False" + kSaveReport +
                                 report + "\"];Quit\n");
  runTf(script);
  reportSuccessAndRemove(script);
}

RunFailure reportFailure(const std::string& report, const std::string& what) {
  return RunFailure("Reading of " + TF + " report failed : " + what + " : cf. " + report);
}

// Reads the number that begins `text`; false when none can be read.
bool readLeadingNumber(const std::string& text, double& value) {
  std::istringstream in(text);
  double read = 0.0;
  in >> read;
  if (in.fail())
    return false;
  value = read;
  return true;
}

// The six p-values of support line `k` of `report`.
TestResults parseSupportLine(const std::string& line, int k, const std::string& report) {
  const std::string which = "support line " + std::to_string(k);
  const size_t open = line.find('{', line.find(kSupportMarker) + kSupportMarker.size());
  if (open == std::string::npos)
    throw reportFailure(report, which + " holds no list of values");
  const size_t close = line.find('}', open + 1);
  if (close == std::string::npos)
    throw reportFailure(report, which + " is not closed by }");

  std::vector<std::string> values;
  std::istringstream list(line.substr(open + 1, close - open - 1));
  std::string value;
  while (std::getline(list, value, ','))
    values.push_back(value);

  TestResults results;
  for (size_t i = 0; i < kSupportOrder.size(); ++i) {
    const std::string& name = kSupportOrder[i];
    if (i >= values.size())
      throw reportFailure(report, "no " + name + " value in " + which);
    if (!readLeadingNumber(values[i], results[name]))
      throw reportFailure(report, "the " + name + " value of " + which + " is not a number");
  }
  return results;
}

// The results table: the names in key order, then the values in the stream's
// default format, each followed by a tab, one line each.
std::pair<std::string, std::string> resultsTable(const TestResults& results) {
  std::ostringstream names;
  std::ostringstream values;
  for (const auto& entry : results) {
    names << entry.first << '\t';
    values << entry.second << '\t';
  }
  return {names.str(), values.str()};
}

}  // namespace

// ---------------------------------------------------------------------------
// Reconstruction and branch lengths
// ---------------------------------------------------------------------------

void runTreefinderTrees(const std::string& alignmentFile, const std::string& outputTreeFile,
                        const std::string& sequenceType, const std::string& /*alignmentFormat*/,
                        const std::string& reportFile, int rateCategories, const std::string& model,
                        const std::string& inv) {
  requireKnownSequenceType(sequenceType);
  const std::string tree = outputTreeFile.empty() ? alignmentFile + "_tf.tree" : outputTreeFile;
  const std::string report = reportFile.empty() ? alignmentFile + "_tf.stats" : reportFile;
  const std::string script = scriptNameFor(alignmentFile);
  // Removed if the run is interrupted; after it ends, as said in the header.
  tarnvel::RegisteredTemporaryFiles temporary({script});
  requireScriptableNames({alignmentFile, tree, report});

  const std::string matrix =
      sequenceType == PROT ? model + "[,Empirical]:G" : "GTR[Optimum,Empirical]:G";
  writeControlScript(script, "t1=ReconstructPhylogeny[\"" + alignmentFile +
                                 "\",SubstitutionModel->" + matrix + inv +
                                 "[Optimum]:" + std::to_string(rateCategories) + kSaveReport +
                                 report + kSaveTree + tree + kNewickAndQuit);
  runTf(script);
  reportSuccessAndRemove(script);
}

int drawBranchLengthRunNumber() { return tarnvel::drawFileNumber(); }

PhyloTreePtr brlenEstimateTreefinder(const std::string& alignmentFile, const PhyloTree& tree,
                                     const std::string& sequenceType,
                                     const std::string& alignmentFormat, int rateCategories,
                                     const std::string& model, const std::string& inv) {
  return brlenEstimateTreefinderFromRunNumber(alignmentFile, tree, sequenceType, alignmentFormat,
                                              rateCategories, model, inv,
                                              drawBranchLengthRunNumber());
}

namespace {

// The branch-length fit numbered `runNumber` of `inputTreeText` (the tree
// without supports, one Newick line), its script written to `script` and
// named `shownScript` in messages.
PhyloTreePtr fitBranchLengths(const std::string& alignmentFile, const std::string& inputTreeText,
                              const std::string& sequenceType, int rateCategories, int runNumber,
                              const std::string& script, const std::string& shownScript) {
  const std::string model = fixedModelText(sequenceType);
  const std::string input = fitInputName(runNumber);
  const std::string output = fitOutputName(runNumber);
  // Removed if the run is interrupted; after it ends, as said in the header.
  tarnvel::RegisteredTemporaryFiles temporary({script, input, output});
  requireScriptableNames({alignmentFile});

  writeTextFile(input, inputTreeText, "input tree of a " + TF + " run");
  writeControlScript(script, "t1=ReconstructPhylogeny[\"" + alignmentFile +
                                 "\",SubstitutionModel->" + model + std::to_string(rateCategories) +
                                 ", WithEdgeSupport->False, Tree->\"" + input + kSaveTree + output +
                                 kNewickAndQuit);
  runTf(script, shownScript);

  const bpp::Newick newick(true, false);
  PhyloTreePtr fitted(newick.read(output));
  std::remove(script.c_str());
  std::remove(input.c_str());
  std::remove(output.c_str());
  return fitted;
}

// The fit's number: `runNumber` or the first one after it whose input and
// result files could both be created for this run alone.
int reserveFitNumber(int runNumber) {
  try {
    return tarnvel::reserveFileNumber(runNumber, [](int n) {
      return std::vector<std::string>{fitInputName(n), fitOutputName(n)};
    });
  } catch (const tarnvel::FileReservationError& failure) {
    throw RunFailure(failure.what());
  }
}

}  // namespace

PhyloTreePtr brlenEstimateTreefinderFromRunNumber(const std::string& alignmentFile,
                                                  const PhyloTree& tree,
                                                  const std::string& sequenceType,
                                                  const std::string& /*alignmentFormat*/,
                                                  int rateCategories, const std::string& /*model*/,
                                                  const std::string& /*inv*/, int runNumber) {
  const std::string script = scriptNameFor(alignmentFile);
  requireKnownSequenceType(sequenceType);
  requireScriptableNames({alignmentFile});
  return fitBranchLengths(alignmentFile, newickLine(*rmBootstrapValues(tree)), sequenceType,
                          rateCategories, reserveFitNumber(runNumber), script, script);
}

PhyloTreePtr reconstructAndFitBranchLengths(const std::string& alignmentFile,
                                            const std::string& outputTreeFile,
                                            const PhyloTree& tree, const std::string& sequenceType,
                                            const std::string& alignmentFormat, int rateCategories,
                                            const std::string& model, const std::string& inv,
                                            int runNumber) {
  const std::string script = scriptNameFor(alignmentFile);
  // Checked here so that a refused name fails before anything runs, as it would in the
  // reconstruction, which comes first.
  requireKnownSequenceType(sequenceType);
  requireScriptableNames({alignmentFile});
  runNumber = reserveFitNumber(runNumber);
  const tarnvel::PrivateFolder folder;
  const std::string fitScript = folder.file(std::filesystem::path(script).filename().string());
  // The tree is written out here: the fit's thread only writes files, runs tf and reads
  // its answer.
  const std::string inputTreeText = newickLine(*rmBootstrapValues(tree));
  std::future<PhyloTreePtr> fit = std::async(std::launch::async, [&] {
    return fitBranchLengths(alignmentFile, inputTreeText, sequenceType, rateCategories, runNumber,
                            fitScript, script);
  });
  try {
    runTreefinderTrees(alignmentFile, outputTreeFile, sequenceType, alignmentFormat, "",
                       rateCategories, model, inv);
  } catch (...) {
    // The sequential calls would have stopped before the fit: none of its files stay.
    fit.wait();
    std::remove(fitInputName(runNumber).c_str());
    std::remove(fitOutputName(runNumber).c_str());
    throw;
  }
  try {
    return fit.get();
  } catch (...) {
    // Where the sequential fit would have left its script.
    if (std::filesystem::exists(fitScript)) {
      std::error_code ignored;
      std::filesystem::copy_file(fitScript, script,
                                 std::filesystem::copy_options::overwrite_existing, ignored);
    }
    throw;
  }
}

// ---------------------------------------------------------------------------
// Topology tests and their reports
// ---------------------------------------------------------------------------

void runTreefinderMLTests(const std::string& alignmentFile, const PhyloTree& tree1,
                          const PhyloTree& tree2, const std::string& reportFile,
                          const std::string& sequenceType) {
  const PhyloTreePtr supportFree1 = rmBootstrapValues(tree1);
  const PhyloTreePtr supportFree2 = rmBootstrapValues(tree2);
  runTestOnTrees(alignmentFile, newickLine(*supportFree1) + newickLine(*supportFree2), reportFile,
                 sequenceType);
}

void runTreefinderMLTests(const std::string& alignmentFile, const std::string& treeFile1,
                          const std::string& treeFile2, const std::string& reportFile,
                          const std::string& sequenceType) {
  const bpp::Newick newick(true, false);
  const PhyloTreePtr tree1(newick.read(treeFile1));
  const PhyloTreePtr tree2(newick.read(treeFile2));
  runTestOnTrees(alignmentFile, newickLine(*tree1) + newickLine(*tree2), reportFile, sequenceType);
}

TestResults doTestML(const std::string& alignmentFile, const PhyloTree& tree1,
                     const PhyloTree& tree2, const std::string& reportFile,
                     const std::string& sequenceType, int) {
  runTreefinderMLTests(alignmentFile, tree1, tree2, reportFile, sequenceType);
  return readResTreefinderMLTests(testReportName(alignmentFile, reportFile), "", 1);
}

TestResults doTestML(const std::string& alignmentFile, const std::string& treeFile1,
                     const std::string& treeFile2, const std::string& reportFile,
                     const std::string& sequenceType, int) {
  runTreefinderMLTests(alignmentFile, treeFile1, treeFile2, reportFile, sequenceType);
  return readResTreefinderMLTests(testReportName(alignmentFile, reportFile), "", 1);
}

TestResults readResTreefinderMLTests(const std::string& reportFile, const std::string& tableFile,
                                     int k) {
  const std::string table = tableFile.empty() ? reportFile + ".read" : tableFile;
  TestResults results;
  if (k > 0) {
    std::ifstream in(reportFile.c_str());
    if (!in)
      throw reportFailure(reportFile, "the report cannot be opened");
    std::string line;
    int count = 0;
    while (count < k && std::getline(in, line)) {
      if (line.find(kSupportMarker) != std::string::npos && ++count == k)
        results = parseSupportLine(line, k, reportFile);
    }
    if (count < k)
      throw reportFailure(reportFile, "no support line " + std::to_string(k));
  }

  const std::pair<std::string, std::string> lines = resultsTable(results);
  std::cout << lines.first << std::endl << lines.second << std::endl;
  writeTextFile(table, lines.first + "\n" + lines.second + "\n", "results table");
  return results;
}

double readResTestML(const TestResults& results, const std::string& key) {
  const auto found = results.find(key);
  if (found == results.end())
    throw RunFailure("No " + key + " value in the results of the topology test.");
  return found->second;
}

bool isMLTestAccepted(double pValue, double threshold) {
  if (std::isnan(pValue))
    throw RunFailure(
        "The p-value of a topology test is not a number: it can neither accept nor "
        "reject a tree.");
  if (std::isnan(threshold))
    throw RunFailure("The threshold of the topology tests is not a number.");
  return pValue > threshold;
}

std::string getTreeFromTreefinderLogfile(const std::string& reportFile, int k) {
  if (k < 0)
    return "";
  std::ifstream in(reportFile.c_str());
  if (!in)
    throw reportFailure(reportFile, "the report cannot be opened");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.find(kTreeStart) == std::string::npos || line.find(kTreeEnd) == std::string::npos)
      continue;
    if (count++ < k)
      continue;
    const size_t start = line.find(kTreeStart) + kTreeStart.size();
    const size_t end = line.find(kTreeEnd, start);
    std::string tree = end == std::string::npos ? "" : line.substr(start, end - start);
    if (!tree.empty())
      tree += ";";
    std::string newick;
    for (const char c : tree) {
      if (c == '{')
        newick += '(';
      else if (c == '}')
        newick += ')';
      else if (c != '"')
        newick += c;
    }
    return newick;
  }
  throw reportFailure(reportFile, "no tree line " + std::to_string(k + 1));
}

double stringToDouble(const std::string& text) {
  double value = 0.0;
  return readLeadingNumber(text, value) ? value : 0.0;
}

void copyFile(const std::string& source, const std::string& target) {
  std::ofstream out(target.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
  std::ifstream in(source.c_str(), std::ios::in | std::ios::binary);
  if (in && in.peek() != std::ifstream::traits_type::eof())
    out << in.rdbuf();
}

void concatFiles(const std::string& first, const std::string& second, const std::string& target) {
  std::ofstream out(target.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
  for (const std::string& source : {first, second}) {
    std::ifstream in(source.c_str(), std::ios::in | std::ios::binary);
    if (in && in.peek() != std::ifstream::traits_type::eof())
      out << in.rdbuf();
  }
}
