#include "driver/Analysis.h"

#include <iostream>
#include <map>
#include <vector>

#include <Bpp/App/ApplicationTools.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include "driver/CoutFormatGuard.h"
#include "model/NewickText.h"
#include "model/RootEvents.h"
#include "model/RunFailure.h"
#include "model/TreeRestriction.h"
#include "model/treeRootMapper.h"
#include "outside/RunPhyloProgs.h"
#include "search/fastFWD.h"
#include "search/slow.h"

namespace tarnvel {

namespace {

const char* const EVENTS_HEADER = "------------- LGT Events for multiple roots -------------";

// "Time of execution : " and the time since the run clock started, as Bio++
// writes it.
void printExecutionTime() {
  CoutFormatGuard guard;
  bpp::ApplicationTools::displayTime("Time of execution : ");
}

// The rootings searched, numbered on the current tree and on the unpruned one.
struct SearchedRootings {
  std::vector<unsigned int> current;
  std::vector<unsigned int> unpruned;
  std::map<unsigned int, unsigned int> rootMap;  // unpruned to current, after a pruning
};

SearchedRootings chooseRootings(const RunSettings& settings, const PreparedInputs& inputs,
                                const AllRootsEvents& eventsUnpruned,
                                const AllRootsEvents& eventsCurrent) {
  SearchedRootings rootings;
  if (inputs.isPruned)
    rootings.rootMap = treeRootMapper(*inputs.refTreeUnpruned, *inputs.refTree, eventsUnpruned,
                                      eventsCurrent, rootings.current);
  if (settings.multiRoot) {
    const std::string file = inputs.alignmentPath + ".ref_tree_all_roots";
    // Written before it is announced: a file that cannot be written ends the
    // run instead of being named as written.
    eventsUnpruned.printAllRoots(file, false);
    std::cout << "Numbering of possible rootings of the reference trees can be found in: " << file
              << std::endl;
    rootings.current = eventsCurrent.getRootNumbers();
    rootings.unpruned = eventsUnpruned.getRootNumbers();
    return rootings;
  }
  const int own = eventsUnpruned.getNumRootedTree(true);
  if (own < 0)
    throw RunFailure("Error: the rooting of the reference tree could not be found.");
  const unsigned int n = static_cast<unsigned int>(own);
  rootings.unpruned = {n};
  if (!inputs.isPruned) {
    rootings.current = {n};
    return rootings;
  }
  const auto mapped = rootings.rootMap.find(n);
  if (mapped == rootings.rootMap.end() || mapped->second == NO_PRUNED_ROOT)
    throw RunFailure(
        "Error: the rooting of the reference tree has no counterpart once the species absent "
        "from the alignment are removed.");
  rootings.current = {mapped->second};
  return rootings;
}

void printEvents(const PreparedInputs& inputs, const AllRootsEvents& events,
                 const SearchedRootings& rootings, bool names) {
  std::cout << EVENTS_HEADER << std::endl;
  if (inputs.isPruned)
    events.printMultiRootsEventsMapRoots(rootings.rootMap, rootings.unpruned, true, names, true,
                                         "");
  else
    events.printMultiRootsEvents(rootings.current, true, names, true, "");
}

// The Fast search on the reference tree with its fitted branch lengths, its
// timing line and the events report.
void runFast(const RunSettings& settings, PreparedInputs& inputs, AllRootsEvents& eventsCurrent,
             const SearchedRootings& rootings) {
  inputs.refTree = fastReferenceTree(settings, inputs);
  CommonBipartCache cbByGroup;
  GroupTextCache geneTreeByGroup;
  GroupTextCache refTreeByGroup;
  const double start = bpp::ApplicationTools::getTime();
  std::cout << std::endl << "Now estimating transfers..." << std::endl;
  ProcessTreeFastFWD(*inputs.refTree, *inputs.geneTree, inputs.alignmentPath, eventsCurrent,
                     eventsCurrent.getMapBipartsRoots(), rootings.current, inputs.geneLeaves,
                     cbByGroup, geneTreeByGroup, refTreeByGroup, "BP", settings.bootThreshConflict,
                     0.0, 0.0, settings.maxBp, 0, settings.fwdDepth, 100.0);
  const double elapsed = bpp::ApplicationTools::getTime() - start;
  std::cout << "Time for the estimation of transfers: " << timingText(elapsed) << std::endl
            << std::endl;
  printEvents(inputs, eventsCurrent, rootings, false);
  std::cout << "END" << std::endl;
}

// The initial test of the reference against the gene topology on the whole
// alignment, after which tf's estimate of the reference tree replaces it; the
// search runs only when the test rejects the reference topology, and is
// followed by the events report and "END.".
void runSlow(const RunSettings& settings, PreparedInputs& inputs, AllRootsEvents& eventsCurrent,
             const SearchedRootings& rootings) {
  const std::string report = inputs.alignmentPath + "_test.log";
  std::cout << "Initial ELW Test:" << std::endl;
  const TestResults results = doTestML(inputs.alignmentPath, *inputs.refTree, *inputs.geneTree,
                                       report, settings.sequenceType, 1);
  const double p = readResTestML(results, "ELW");
  inputs.refTree = parseNewickTree(
      getTreeFromTreefinderLogfile(report, 0),
      NewickSource{"the tree of the topology test report \"" + report + "\"", true});
  if (p > settings.testThresh)
    return;
  ElwByGroup elwByGroup;
  TreeTextByGroup geneTreeByGroup;
  TreeTextByGroup refTreeByGroup;
  // The sub-alignments are read from the file the run works on, in its own
  // form: the PHYLIP copy of a FASTA input, else the input as the user gave it.
  // The threads RAxML may use also bound the tf runs that go at once (each
  // IQ-TREE run keeps one thread: its bootstrap supports change with more).
  ProcessTree(*inputs.refTree, *inputs.geneTree, inputs.alignmentPath, settings.sequenceType,
              inputs.alignmentFormat, eventsCurrent, eventsCurrent.getMapBipartsRoots(),
              rootings.current, inputs.geneLeaves, elwByGroup, geneTreeByGroup, refTreeByGroup, 1,
              "BP", settings.bootThreshConflict, 0.0, 0.0, settings.testThresh, settings.maxBp,
              settings.raxmlNbProc);
  printEvents(inputs, eventsCurrent, rootings, true);
  std::cout << "END." << std::endl;
}

}  // namespace

int runAnalysis(const RunSettings& settings, PreparedInputs& inputs) {
  const AllRootsEvents eventsUnpruned(*inputs.refTreeUnpruned);
  AllRootsEvents eventsCurrent(*inputs.refTree);
  const SearchedRootings rootings =
      chooseRootings(settings, inputs, eventsUnpruned, eventsCurrent);

  if (haveSameUnrootedTopology(*inputs.refTree, *inputs.geneTree)) {
    std::cout << "The two trees are the same. No need to invoke LGTs." << std::endl;
    std::cout << "END" << std::endl;
    printExecutionTime();
    return 0;
  }
  if (settings.isSlow())
    runSlow(settings, inputs, eventsCurrent, rootings);
  else
    runFast(settings, inputs, eventsCurrent, rootings);
  printExecutionTime();
  return 0;
}

}  // namespace tarnvel
