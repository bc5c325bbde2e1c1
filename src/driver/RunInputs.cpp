#include "driver/RunInputs.h"

#include <Bpp/App/ApplicationTools.h>
#include <Bpp/Phyl/Io/Newick.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "common/AtomicFile.h"
#include "common/FileNumbers.h"
#include "driver/AlignmentLimits.h"
#include "driver/OutputPlaces.h"
#include "driver/ParameterPaths.h"
#include "driver/RootingsFileRoom.h"
#include "driver/SpeciesLists.h"
#include "driver/TreeFiles.h"
#include "model/AlignmentComposition.h"
#include "model/AlignmentUtilities.h"
#include "model/MiscUtilities.h"
#include "model/NewickText.h"
#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"
#include "model/TreeRestriction.h"
#include "outside/RunPhyloProgs.h"

namespace tarnvel {

namespace {

const char* const END_OF_EXECUTION = "\nEnd of execution.";

RunFailure taxaFailure(const std::string& text) {
  return RunFailure(text + END_OF_EXECUTION, RunFailure::Stream::Err);
}

std::vector<std::string> sortedDistinct(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Same names with the same multiplicities, compared on sorted copies.
bool haveSameNames(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// Both searches read a support on every inner branch of the gene tree and a
// length on every branch: a tree that lacks them is refused here, before any
// outside program runs, rather than deep in the search.
void requireSupportsAndLengths(const PhyloTree& geneTree) {
  for (const bpp::Node* node : geneTree.getNodes()) {
    if (!node->hasFather())
      continue;
    const bool inner = node->getNumberOfSons() > 0;
    if (inner && !node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      throw RunFailure(
          "Error: The gene tree provided has no support value on the branch above the group "
          "holding the species " +
              firstLeafBelow(*node) +
              ". Every inner branch of the gene tree must carry a support value.",
          RunFailure::Stream::Err);
    if (!node->hasDistanceToFather())
      throw RunFailure(
          "Error: The gene tree provided has no branch length on the branch above the species " +
              firstLeafBelow(*node) + ". Every branch of the gene tree must carry a length.",
          RunFailure::Stream::Err);
  }
}

// "none" is how the parameter says "no file", as for every other file parameter.
bool hasGeneOptimizedTree(const RunSettings& settings) {
  return !settings.geneOptimizedRefTreeFile.empty() && settings.geneOptimizedRefTreeFile != "none";
}

// The gene-optimized reference tree a Fast run was given, read and checked
// against `refTree` (pruned to the alignment's species); null when none is
// given or the run is Slow, which does not use it.
PhyloTreePtr readGeneOptimizedTree(const RunSettings& settings, const PhyloTree& refTree) {
  if (settings.isSlow() || !hasGeneOptimizedTree(settings))
    return nullptr;
  const std::string& path = settings.geneOptimizedRefTreeFile;
  const std::string key = "geneoptimized.reftree.file";
  PhyloTreePtr fitted = readTreeFileParameter("gene-optimized reference tree", key, path);
  // Before the comparisons, which cannot list the leaves of such a tree.
  refuseSingleSonNodes(*fitted,
                       "gene-optimized reference tree file \"" + path + "\" (" + key + ")");
  refuseOtherGeneOptimizedTree(refTree, *fitted, path);
  return fitted;
}

// Whether a run has RAxML fit the reference tree's branch lengths: a Fast
// run without a gene-optimized reference tree, unless the gene tree given
// has the reference tree's topology (the run then ends before); a gene tree
// still to be computed counts as another topology. `refTree` is pruned to
// the alignment's species.
bool raxmlMayFitBranchLengths(const RunSettings& settings, const PreparedInputs& inputs,
                              const PhyloTree& refTree) {
  return !settings.isSlow() && !hasGeneOptimizedTree(settings) &&
         (inputs.noGeneTree || !haveSameUnrootedTopology(refTree, *inputs.geneTree));
}

// RAxML reads names of a bounded length: a run that calls it is refused a
// longer one before anything is written. RAxML computes the gene tree when
// none is given, and may fit the branch lengths (see above).
void refuseNamesRaxmlCannotRead(const RunSettings& settings, const PreparedInputs& inputs,
                                const PhyloTree& refTree) {
  if (!anyNameTooLongForRaxml(inputs.alnTaxa))
    return;
  if (inputs.noGeneTree)
    refuseNamesTooLongForRaxml(inputs.alnTaxa, settings.alnFile, "to compute the gene tree");
  if (raxmlMayFitBranchLengths(settings, inputs, refTree))
    refuseNamesTooLongForRaxml(inputs.alnTaxa, settings.alnFile,
                               "to fit the branch lengths of the reference tree");
}

// The programs that will read the alignment as DNA: RAxML when it computes the
// gene tree or fits the branch lengths (see above); IQ-TREE, run by tf, in the
// topology tests of a Slow run, which follow unless the gene tree given has
// the reference tree's topology (a computed gene tree is not known yet).
std::vector<DnaReader> dnaReadersOf(const RunSettings& settings, const PreparedInputs& inputs,
                                    const PhyloTree& refTree) {
  std::vector<DnaReader> readers;
  if (inputs.noGeneTree || raxmlMayFitBranchLengths(settings, inputs, refTree))
    readers.push_back(DnaReader::Raxml);
  if (settings.isSlow() &&
      (inputs.noGeneTree || !haveSameUnrootedTopology(refTree, *inputs.geneTree)))
    readers.push_back(DnaReader::Iqtree);
  return readers;
}

// A run with sequence.type=dna whose alignment holds a character that a
// program reading it as DNA cannot read (a protein alignment, most often) is
// refused before anything is written, rather than when that program fails.
// The first such character in file order is named.
void refuseCharactersDnaReadersCannotRead(const RunSettings& settings, const PreparedInputs& inputs,
                                          const AlignmentOverview& alignment,
                                          const PhyloTree& refTree) {
  if (settings.sequenceType != "dna" ||
      (!alignment.firstNotDnaForRaxml && !alignment.firstNotDnaForIqtree))
    return;
  const std::vector<DnaReader> readers = dnaReadersOf(settings, inputs, refTree);
  std::optional<CharacterPlace> first;
  for (const DnaReader reader : readers) {
    const std::optional<CharacterPlace>& place =
        reader == DnaReader::Raxml ? alignment.firstNotDnaForRaxml : alignment.firstNotDnaForIqtree;
    if (place && (!first || std::make_pair(place->sequence, place->site) <
                                std::make_pair(first->sequence, first->site)))
      first = place;
  }
  if (!first)
    return;
  throw RunFailure(
      nonDnaCharacterRefusal(settings.alnFile, alignment.names[first->sequence], *first, readers),
      RunFailure::Stream::Err);
}

std::string modelText(const RunSettings& settings) {
  return settings.model + "+G4" + settings.invariantText + settings.frequencyText;
}

}  // namespace

PhyloTreePtr readNewickTree(const std::string& path, const std::string& description) {
  return readNewickTreeFile(path, description);
}

void writeNewickTree(const PhyloTree& tree, const std::string& path) {
  bpp::Newick newick(true, false);
  try {
    AtomicFile file(path);
    newick.write(tree, file.stream());
    file.commit();
  } catch (const std::exception&) {
    throw RunFailure("Error: could not write the tree file \"" + path + "\".");
  }
}

std::string timingText(double seconds) {
  std::ostringstream text;
  text << displayTime(seconds) << " (" << seconds << " seconds).";
  return text.str();
}

PreparedInputs prepareInputs(const RunSettings& settings, PhyloTreePtr refTree) {
  PreparedInputs inputs;
  inputs.alignmentPath = settings.alnFile;
  if (settings.alnType == "PHYLIP_SEQ")
    inputs.alignmentFormat = "PHYLIP_SEQ";

  // (a) names and taxa checks
  std::cout << std::endl << "Checking the unicity of taxa labels in the alignment..." << std::endl;
  // Read once, from the descriptor whose kind was checked; the PHYLIP copy of
  // a FASTA input is made of the same text.
  AlignmentFileContent alignmentFile{settings.alnFile,
                                     readFileParameterText("aln.file", settings.alnFile)};
  const AlignmentOverview alignment =
      readAlignmentOverview(alignmentFile, settings.alnType, settings.sequenceType);
  if (settings.alnType != "FASTA")
    alignmentFile = AlignmentFileContent();
  inputs.alnTaxa = alignment.names;
  refuseTooFewSequences(inputs.alnTaxa.size(), settings.alnFile, settings.geneTreeFile == "none");
  if (settings.sequenceType == "protein" && looksLikeNucleotides(alignment.characters))
    std::cerr << nucleotideWarning(settings.alnFile, alignment.characters) << std::endl;
  if (!isUnique(inputs.alnTaxa, true))
    throw taxaFailure(
        "\nError: The alignment file contains duplicate taxa. Please remove duplicate taxa "
        "before running Tarnvel.");
  if (settings.geneTreeFile != "none") {
    std::cout << "A gene tree file was provided." << std::endl;
    inputs.noGeneTree = false;
    inputs.geneTree = readTreeFileParameter("gene tree", "genetree.file", settings.geneTreeFile);
    refuseSingleSonNodes(*inputs.geneTree, "gene tree");
    inputs.geneLeaves = inputs.geneTree->getLeavesNames();
    std::cout << std::endl
              << "Checking the unicity of taxa labels in the gene tree..." << std::endl;
    if (!isUnique(inputs.geneLeaves, true))
      throw taxaFailure(
          "\nError: The gene tree contains duplicate taxa. Please remove duplicate taxa before "
          "running Tarnvel.");
    if (!haveSameNames(inputs.geneLeaves, inputs.alnTaxa))
      throw taxaFailure(
          "\nError: The gene tree provided does not contain the exact same species than the "
          "provided alignment. " +
          speciesLine("Species of the alignment missing from the gene tree",
                      namesMissingFrom(inputs.alnTaxa, inputs.geneLeaves)) +
          speciesLine("Species of the gene tree missing from the alignment",
                      namesMissingFrom(inputs.geneLeaves, inputs.alnTaxa)));
    requireSupportsAndLengths(*inputs.geneTree);
    checkGeneTreeSupports(*inputs.geneTree, settings.geneTreeFile, settings.maxBp);
  }
  const std::vector<std::string> refNames = leafNamesBelow(*refTree->getRootNode());
  std::cout << std::endl
            << "Checking the unicity of taxa labels in the reference tree..." << std::endl;
  if (!isUnique(refNames, true))
    throw taxaFailure(
        "\nError: The reference tree specified with \"input.tree.file\" contains duplicate "
        "taxa. Please remove duplicate taxa before running Tarnvel.");
  inputs.refTreeUnpruned.reset(refTree->clone());

  // (b) pruning to the alignment's species, once the places of every
  // result are known to be safe and the rootings file of the whole tree to
  // fit on its disk: nothing is written before this point.
  const bool pruned = !haveSameNames(refNames, inputs.alnTaxa);
  requireSafeOutputs(runPlaces(settings, pruned));
  if (settings.multiRoot)
    requireRoomForRootingsFile(rootingsFilePath(settings), *refTree);
  if (pruned) {
    inputs.isPruned = true;
    std::cout << "\nNb of species found in the reference tree: " << refNames.size() << std::endl;
    std::cout << "Nb of species found in the alignment: " << inputs.alnTaxa.size() << std::endl;
    const std::set<std::string> alnSet(inputs.alnTaxa.begin(), inputs.alnTaxa.end());
    const std::set<std::string> refSet(refNames.begin(), refNames.end());
    size_t shared = 0;
    for (const std::string& name : refNames)
      shared += alnSet.count(name);
    if (shared != inputs.alnTaxa.size())
      throw RunFailure(
          "Error: The alignment contains taxa that are not found in the reference tree. " +
              speciesLine("Species of the alignment missing from the reference tree",
                          namesMissingFrom(inputs.alnTaxa, refNames)) +
              END_OF_EXECUTION,
          RunFailure::Stream::Err);
    std::cout << "Pre-processing: pruning of the reference tree in order to match species "
                 "found in the alignment file... "
              << std::endl;
    std::vector<std::string> toPrune;
    for (const std::string& name : sortedDistinct(refNames))
      if (alnSet.count(name) == 0)
        toPrune.push_back(name);
    std::cout << "Pruned species : " << std::endl << joinedText(toPrune) << std::endl;
    refTree = cutLeaves(*refTree, toPrune, false);
  }
  refuseNamesRaxmlCannotRead(settings, inputs, *refTree);
  refuseCharactersDnaReadersCannotRead(settings, inputs, alignment, *refTree);
  // Checked against the pruned tree before the pruned tree is written.
  inputs.geneOptimizedRefTree = readGeneOptimizedTree(settings, *refTree);
  if (pruned) {
    const std::string prunedFile = settings.inputTreeFile + "_pruned_ref.tree";
    writeNewickTree(*refTree, prunedFile);
    std::cout << "Pruned reference tree can be found in file " << prunedFile << std::endl;
  }
  inputs.refTree = std::move(refTree);

  // (c) FASTA to PHYLIP
  if (settings.alnType == "FASTA") {
    inputs.alignmentPath = settings.alnFile + ".phy";
    fastaToPhylip(alignmentFile, inputs.alignmentPath, settings.sequenceType);
    alignmentFile = AlignmentFileContent();
  }

  // (d) gene tree estimation
  if (inputs.noGeneTree) {
    std::cout << "\nNo gene tree file was provided. RAxML will compute it with the following "
                 "model of substitution: "
              << modelText(settings) << " with " << settings.raxmlNbBp << " "
              << settings.raxmlBpType << " bootstrap replicates." << std::endl;
    const int runNumber = drawFileNumber();
    const double start = bpp::ApplicationTools::getTime();
    inputs.raxmlCpus = std::make_unique<RaxmlCpus>(settings.raxmlNbProc);
    const std::string resultFile =
        runRAxMLTrees(settings.raxmlPath, inputs.alignmentPath, runNumber, settings.sequenceType,
                      settings.model, settings.frequencyText, settings.invariantText,
                      *inputs.raxmlCpus, settings.raxmlNbBp, settings.raxmlBpType);
    // Kept for the branch lengths' fit of a Fast run, let go otherwise.
    if (settings.isSlow() || inputs.geneOptimizedRefTree != nullptr)
      inputs.raxmlCpus.reset();
    const double elapsed = bpp::ApplicationTools::getTime() - start;
    std::cout << "Time for gene tree estimation: " << timingText(elapsed) << std::endl << std::endl;
    inputs.geneTree =
        readNewickTree(resultFile, "the tree file \"" + resultFile + "\" written by RAxML");
    inputs.geneLeaves = inputs.geneTree->getLeavesNames();
  }
  return inputs;
}

PhyloTreePtr fastReferenceTree(const RunSettings& settings, PreparedInputs& inputs) {
  const PhyloTree& refTree = *inputs.refTree;
  const std::string& alignmentPath = inputs.alignmentPath;
  PhyloTreePtr fitted;
  if (inputs.geneOptimizedRefTree != nullptr) {
    std::cout << "A reference tree optimized for this gene was provided." << std::endl;
    fitted = std::move(inputs.geneOptimizedRefTree);
  } else {
    const double start = bpp::ApplicationTools::getTime();
    std::cout << std::endl
              << "Estimating branch lengths on the reference topology (call to RAxML) with the "
                 "following model of substitution : "
              << modelText(settings) << ". " << std::endl;
    if (inputs.raxmlCpus == nullptr)
      inputs.raxmlCpus = std::make_unique<RaxmlCpus>(settings.raxmlNbProc);
    fitted = brlenEstimateRAxML(settings.raxmlPath, alignmentPath, refTree, settings.sequenceType,
                                settings.model, settings.frequencyText, settings.invariantText,
                                *inputs.raxmlCpus);
    inputs.raxmlCpus.reset();  // the run's last RAxML program
    const double elapsed = bpp::ApplicationTools::getTime() - start;
    std::cout << "Time for the estimation of branch lengths on the reference topology: "
              << timingText(elapsed) << std::endl;
  }
  if (settings.saveGeneOptimizedRefTree) {
    const std::string file = alignmentPath + "_raxml_ref.tree";
    writeNewickTree(*fitted, file);
    std::cout << "Gene-optimized reference tree was saved to :\n  " << file << std::endl;
  }
  return fitted;
}

}  // namespace tarnvel
