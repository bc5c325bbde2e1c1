/*
 * Carries out each control script. It checks the inputs, writes what IQ-TREE needs into the
 * temporary folder, runs IQ-TREE once, reads back its tree, report or trees file, and returns the
 * output texts without writing them. Leaves of trees IQ-TREE wrote are renamed back through the
 * log's list of changed names before use. Given trees go to IQ-TREE as unrooted topologies, and
 * the fitted branch lengths are copied back onto the given trees by split, so their rooting is
 * kept. The topology test skips IQ-TREE when both trees share an unrooted topology.
 */
#include "tf/ScriptAnswers.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <fstream>

#include "tf/IqtreeOutputs.h"
#include "tf/IqtreeRunner.h"
#include "tf/ReportWriters.h"
#include "tf/SplitTools.h"
#include "tf/TextFiles.h"
#include "tf/TfFailure.h"
#include "tf/TreeTexts.h"

namespace tf {

namespace {

// File names in the temporary folder.
const char* const PREFIX = "iqtree";
const char* const OUTPUT = "iqtree.output";
const char* const GIVEN_TREES = "given.trees";

void requireReadable(const std::string& path, const std::string& what) {
  // Only checks that the file opens; the stream is closed at once, and the contents are read later
  // by IQ-TREE.
  if (!std::ifstream(path))
    throw TfFailure("cannot read the " + what + " " + path);
}

// A file IQ-TREE writes in the temporary folder, whose name says nothing to
// the user: a missing one is named by what it holds.
std::string readIqtreeFile(const std::string& path, const std::string& what) {
  // Checked before readTextFile, so a missing file is blamed on IQ-TREE rather than reported by
  // its temporary path.
  if (!std::ifstream(path))
    throw TfFailure(std::string(IQTREE_PROGRAM) + " ended without writing its " + what);
  return readTextFile(path, "IQ-TREE " + what);
}

// The trees of a file given by the script: exactly `count`, each with at
// least three named leaves, no name twice.
std::vector<PhyloTreePtr> readGivenTrees(const std::string& path, size_t count) {
  const std::string what = count == 1 ? "tree file" : "trees file";
  std::vector<PhyloTreePtr> trees = parseNewickTrees(readTextFile(path, what), what + " " + path);
  // The count must match exactly, so a trees file with three trees fails the topology test, which
  // asks for two.
  if (trees.size() != count)
    throw TfFailure("the " + what + " " + path + " holds " + std::to_string(trees.size()) +
                    " trees, not " + std::to_string(count));
  for (const PhyloTreePtr& tree : trees)
    if (sortedLeafNames(*tree).size() < 3)
      throw TfFailure("a tree of the " + what + " " + path + " has fewer than three leaves");
  return trees;
}

// The trees of a Newick text that IQ-TREE wrote, their leaves named back as
// in the alignment.
std::vector<PhyloTreePtr> readIqtreeTrees(const std::string& newick, const std::string& logPath) {
  const std::vector<std::pair<std::string, std::string>> changedNames =
      readChangedNames(readTextFileIfAny(logPath));
  std::vector<PhyloTreePtr> trees = parseNewickTrees(newick, "trees IQ-TREE wrote");
  for (const PhyloTreePtr& tree : trees)
    renameLeaves(*tree, changedNames);
  return trees;
}

PhyloTreePtr readOneIqtreeTree(const std::string& path, const std::string& logPath) {
  std::vector<PhyloTreePtr> trees = readIqtreeTrees(readIqtreeFile(path, "tree"), logPath);
  if (trees.size() != 1)
    throw TfFailure(std::string(IQTREE_PROGRAM) + " wrote " + std::to_string(trees.size()) +
                    " trees, not one");
  return std::move(trees.front());
}

// Every inner branch must carry a support value from 0 to 100.
void requireSupports(const PhyloTree& tree) {
  for (const bpp::Node* node : tree.getNodes()) {
    // The root and the leaves are skipped, so only inner branches are checked for a support.
    if (!node->hasFather() || node->getNumberOfSons() == 0)
      continue;
    const auto* support = node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP)
                              ? dynamic_cast<const bpp::Number<double>*>(
                                    node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
                              : nullptr;
    // A missing property, one that is not a Number<double>, and a value outside 0 to 100 all fail.
    // NaN fails too, since both comparisons are false for it.
    if (support == nullptr || !(support->getValue() >= 0.0 && support->getValue() <= 100.0))
      throw TfFailure("IQ-TREE's tree lacks a support value from 0 to 100 on an inner branch");
  }
}

void writeGivenTopologies(const std::vector<PhyloTreePtr>& trees, const std::string& path) {
  std::string text;
  for (const PhyloTreePtr& tree : trees)
    text += newickText(*unrootedTopology(*tree));
  writeTextFile(path, text);
}

// The supports of one row of IQ-TREE's table, in the order of a support line.
TestSupports supportsOf(const TestTableRow& row, size_t treeNumber) {
  // Maps IQ-TREE's column names onto the order of a support line.
  static const char* const COLUMNS[] = {"c-ELW", "bp-RELL", "p-KH", "p-SH", "p-WSH", "p-AU"};
  TestSupports supports{};
  for (size_t k = 0; k < supports.size(); ++k) {
    const auto found = row.values.find(COLUMNS[k]);
    if (found == row.values.end())
      throw TfFailure(std::string("IQ-TREE's table of topology tests has no column ") + COLUMNS[k]);
    // Values must lie from 0 to 1; NaN fails here as well, since both comparisons are false for
    // it.
    if (!(found->second >= 0.0 && found->second <= 1.0))
      throw TfFailure(std::string("IQ-TREE gave tree ") + std::to_string(treeNumber) + " the " +
                      COLUMNS[k] + " value " + formatNumber(found->second));
    supports[k] = found->second;
  }
  return supports;
}

TopologyTestSummary sameTopologyAnswer(const std::vector<PhyloTreePtr>& given,
                                       const std::string& model) {
  TopologyTestSummary summary;
  summary.iqtreeModel = model;
  summary.sameTopology = true;
  for (const PhyloTreePtr& tree : given)
    summary.trees.push_back({braceTreeText(*tree), "", sameTopologySupports()});
  return summary;
}

}  // namespace

std::vector<OutputFile> answerReconstruction(const ReconstructionScript& script,
                                             const TempFolder& folder, int threads) {
  requireReadable(script.alignment, "alignment");
  const std::string prefix = folder.file(PREFIX);
  runIqtree(reconstructionCommand(script.alignment, script.model, prefix, threads),
            folder.file(OUTPUT), prefix);
  const PhyloTreePtr tree = readOneIqtreeTree(prefix + ".treefile", prefix + ".log");
  sortedLeafNames(*tree);
  requireSupports(*tree);

  ReconstructionSummary summary;
  summary.alignment = script.alignment;
  summary.modelText = scriptModelText(script.model);
  summary.iqtreeModel = iqtreeModel(script.model);
  summary.logLikelihood = readTreeLogLikelihood(readIqtreeFile(prefix + ".iqtree", "report"));
  summary.bootstrapReplicates = RECONSTRUCTION_BOOTSTRAP_REPLICATES;
  summary.newick = newickText(*tree);
  // Drops the final line end so the report's Tree: line ends only once; the tree file gets the
  // line end back below.
  summary.newick.pop_back();
  return {{script.tree, summary.newick + "\n"}, {script.report, reconstructionReport(summary)}};
}

std::vector<OutputFile> answerBranchLengths(const BranchLengthScript& script,
                                            const TempFolder& folder, int threads) {
  std::vector<PhyloTreePtr> given = readGivenTrees(script.inputTree, 1);
  requireReadable(script.alignment, "alignment");
  const std::string prefix = folder.file(PREFIX);
  // IQ-TREE gets only the unrooted topology; the given tree's rooting is kept for the output.
  writeGivenTopologies(given, folder.file(GIVEN_TREES));
  runIqtree(branchLengthCommand(script.alignment, script.model, folder.file(GIVEN_TREES), prefix,
                                threads),
            folder.file(OUTPUT), prefix);
  const PhyloTreePtr fitted = readOneIqtreeTree(prefix + ".treefile", prefix + ".log");
  // Lengths are matched by split, so the fitted unrooted tree fills in the given rooted one. The
  // given tree is written, not IQ-TREE's.
  copyLengthsBySplits(*given.front(), *fitted);
  return {{script.outputTree, newickText(*given.front())}};
}

std::vector<OutputFile> answerTopologyTest(const TopologyTestScript& script,
                                           const TempFolder& folder, int threads) {
  std::vector<PhyloTreePtr> given = readGivenTrees(script.trees, 2);
  if (sortedLeafNames(*given[0]) != sortedLeafNames(*given[1]))
    throw TfFailure("the two trees of " + script.trees + " do not hold the same leaves");
  for (const PhyloTreePtr& tree : given)
    braceTreeText(*tree);  // refuses names that a report cannot hold
  requireReadable(script.alignment, "alignment");
  // Computed before the same-topology shortcut, so an unknown protein matrix fails even when
  // IQ-TREE will not run.
  const std::string model = iqtreeModel(script.model);
  if (haveSameUnrootedTopology(*given[0], *given[1]))
    return {{script.report, topologyTestReport(sameTopologyAnswer(given, model))}};

  const std::string prefix = folder.file(PREFIX);
  writeGivenTopologies(given, folder.file(GIVEN_TREES));
  runIqtree(topologyTestCommand(script.alignment, script.model, folder.file(GIVEN_TREES),
                                script.replicates, prefix, threads),
            folder.file(OUTPUT), prefix);
  const std::vector<TestTableRow> rows =
      readTestTable(readIqtreeFile(prefix + ".iqtree", "report"));
  std::string fittedNewick;
  for (const std::string& newick : readEvaluatedTrees(readIqtreeFile(prefix + ".trees", "trees")))
    fittedNewick += newick + "\n";
  std::vector<PhyloTreePtr> fitted = readIqtreeTrees(fittedNewick, prefix + ".log");
  // Both the table and the .trees file must give one entry per given tree. Row i, numbered i + 1
  // in the table, is taken to belong to given tree i.
  if (rows.size() != given.size() || fitted.size() != given.size())
    throw TfFailure("IQ-TREE's test results do not hold two trees");

  TopologyTestSummary summary;
  summary.iqtreeModel = model;
  summary.replicates = script.replicates;
  for (size_t i = 0; i < given.size(); ++i) {
    // Each given tree takes its fitted lengths before its brace text is written, so the report
    // shows the fitted estimate.
    copyLengthsBySplits(*given[i], *fitted[i]);
    summary.trees.push_back(
        {braceTreeText(*given[i]), rows[i].logLikelihood, supportsOf(rows[i], i + 1)});
  }
  return {{script.report, topologyTestReport(summary)}};
}

}  // namespace tf
