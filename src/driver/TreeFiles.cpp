#include "driver/TreeFiles.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include <Bpp/App/ApplicationTools.h>
#include <Bpp/Phyl/Io/BppOTreeReaderFormat.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Text/KeyvalTools.h>

#include "driver/ParameterPaths.h"
#include "driver/SpeciesLists.h"
#include "model/NewickText.h"
#include "model/NexusText.h"
#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"
#include "model/TreeRestriction.h"

namespace tarnvel {

namespace {

constexpr int SILENT = 1;

std::string numberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The reference tree text once checked: a Newick tree that this program
// reads in one pass, or the text that Bio++'s reader of the format reads.
struct CheckedTreeText {
  std::string text;
  bool isCheckedNewick;
};

// Checks `content`, the whole reference tree file, before it is read: in
// full for a Newick file, its trees block for a Nexus file, its nesting only
// for another format. Returns the checked Newick tree with its comments
// removed; for a Nexus file, its checked trees block written anew in the
// lines Bio++'s Nexus reader reads; the content as it is for another
// format. Comments in square brackets are read as in every other tree file
// of the run (Bio++'s Newick reader with comments allowed), unless the
// format says "Newick(allow_comments=false)".
CheckedTreeText checkReferenceTreeText(const std::string& format, const std::string& content,
                                       const std::string& description) {
  std::string name;
  std::map<std::string, std::string> args;
  try {
    bpp::KeyvalTools::parseProcedure(format, name, args);
  } catch (const std::exception&) {
    return {content, false};  // Bio++'s reader refuses the format itself
  }
  if (name == "Nexus")
    return {checkNexusTreesText(content, description), false};
  if (name != "Newick") {
    refuseDeeperThanLimit(newickNestingDepth(content), description);
    return {content, false};
  }
  const bool comments =
      bpp::ApplicationTools::getBooleanParameter("allow_comments", args, true, "", true, SILENT);
  return {checkedNewickText(newickTextOfFile(content, description, comments),
                            NewickSource{description, comments}),
          true};
}

// The first branch of `tree` (nodes in Bio++'s order) without a length; null
// when every branch has one.
const bpp::Node* firstBranchWithoutLength(const PhyloTree& tree) {
  for (const bpp::Node* node : tree.getNodes())
    if (node->hasFather() && !node->hasDistanceToFather())
      return node;
  return nullptr;
}

// "the species B" or "the species C, D": the leaves below `node`, sorted.
std::string speciesBelow(const bpp::Node& node) {
  std::vector<std::string> names = leafNamesBelow(node);
  std::sort(names.begin(), names.end());
  return "the species " + shortNameList(names);
}

// The reference tree as `reader`, Bio++'s reader of "input.tree.format",
// reads `content`, the whole file, on a large stack; its exceptions become
// refusals. Bio++'s readers would open the file again by name.
PhyloTreePtr readThroughBpp(const bpp::ITree& reader, const std::string& content,
                            const std::string& description) {
  std::unique_ptr<bpp::Tree> read;
  runWithReaderStack([&]() {
    try {
      std::istringstream in(content);
      read.reset(reader.read(in));
    } catch (const RunFailure&) {
      throw;
    } catch (const std::exception& e) {
      throw RunFailure("Error: Cannot read " + description + ": " + e.what(),
                       RunFailure::Stream::Err);
    }
  });
  if (read == nullptr)
    throw RunFailure("Error: Cannot read " + description + ": it holds no tree.",
                     RunFailure::Stream::Err);
  PhyloTreePtr tree;
  auto* asTemplate = dynamic_cast<PhyloTree*>(read.get());
  if (asTemplate != nullptr) {
    read.release();
    tree.reset(asTemplate);
  } else {
    tree.reset(new PhyloTree(*read));
  }
  return tree;
}

}  // namespace

std::string treeFileDescription(const std::string& role, const std::string& path,
                                const std::string& key) {
  return "the " + role + " file \"" + path + "\" (" + key + ")";
}

PhyloTreePtr readReferenceTreeFile(const std::string& format, const std::string& path) {
  const std::string key = "input.tree.file";
  const std::string description = treeFileDescription("reference tree", path, key);
  // An unknown format is refused by Bio++ in its own words, before any file
  // is read; the two lines Bio++'s tree reading prints come before the checks.
  bpp::BppOTreeReaderFormat formats(SILENT);
  const std::unique_ptr<bpp::ITree> reader(formats.read(format));
  bpp::ApplicationTools::displayResult("Input tree file ", path);
  bpp::ApplicationTools::displayResult("Input tree format ", reader->getFormatName());
  const std::string content = readFileParameterText(key, path);
  const CheckedTreeText checked = checkReferenceTreeText(format, content, description);
  PhyloTreePtr tree;
  if (!checked.isCheckedNewick) {
    tree = readThroughBpp(*reader, checked.text, description);
  } else {
    // The tree Bio++'s Newick reader makes of the text, read in one pass.
    try {
      tree = treeOfCheckedNewickText(checked.text);
    } catch (const std::exception& e) {
      throw RunFailure("Error: Cannot read " + description + ": " + e.what(),
                       RunFailure::Stream::Err);
    }
  }
  refuseBadBranchLengths(*tree, description);
  return tree;
}

PhyloTreePtr readTreeFileParameter(const std::string& role, const std::string& key,
                                   const std::string& path) {
  return readNewickTreeOfFile(readFileParameterText(key, path),
                              treeFileDescription(role, path, key));
}

void refuseSomeBranchLengthsMissing(const PhyloTree& tree, const std::string& description) {
  if (hasLengthsOnAllOrNone(tree))
    return;
  throw RunFailure("Error: " + description + " has no length on the branch above " +
                       speciesBelow(*firstBranchWithoutLength(tree)) +
                       ", while other branches have one. Give every branch a length, or none.",
                   RunFailure::Stream::Err);
}

void checkGeneTreeSupports(const PhyloTree& geneTree, const std::string& path, double maxBp) {
  bool anySupport = false;
  bool allAtMostOne = true;
  for (const bpp::Node* node : geneTree.getNodes()) {
    if (!node->hasFather() || !node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      continue;
    const double support =
        dynamic_cast<const bpp::Number<double>*>(node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
            ->getValue();
    if (!(support >= 0 && support <= maxBp))
      throw RunFailure("Error: The gene tree file \"" + path + "\" (genetree.file) has the " +
                           "support " + numberText(support) +
                           " on the branch above the group holding the species " +
                           firstLeafBelow(*node) + ": supports must lie between 0 and max.bp (" +
                           numberText(maxBp) + ").",
                       RunFailure::Stream::Err);
    anySupport = true;
    allAtMostOne = allAtMostOne && support <= 1;
  }
  if (anySupport && allAtMostOne && maxBp > 1)
    std::cerr << "Warning: every support of the gene tree file \"" << path
              << "\" is at most 1 while max.bp is " << numberText(maxBp)
              << ": if the supports are proportions, set max.bp=1." << std::endl;
}

void refuseOtherGeneOptimizedTree(const PhyloTree& reference, const PhyloTree& fitted,
                                  const std::string& path) {
  const std::string start = "Error: The gene-optimized reference tree file \"" + path +
                            "\" (geneoptimized.reftree.file) ";
  const std::string allowed =
      " It must be the reference tree (pruned to the species of the alignment) with its branch "
      "lengths fitted to the gene.";
  std::vector<std::string> referenceNames = reference.getLeavesNames();
  std::vector<std::string> fittedNames = fitted.getLeavesNames();
  std::sort(referenceNames.begin(), referenceNames.end());
  std::sort(fittedNames.begin(), fittedNames.end());
  const auto repeated = std::adjacent_find(fittedNames.begin(), fittedNames.end());
  if (repeated != fittedNames.end())
    throw RunFailure(start + "holds the species " + *repeated + " more than once." + allowed,
                     RunFailure::Stream::Err);
  const std::vector<std::string> missing = namesMissingFrom(referenceNames, fittedNames);
  const std::vector<std::string> extra = namesMissingFrom(fittedNames, referenceNames);
  if (!missing.empty() || !extra.empty()) {
    std::string differences;
    if (!missing.empty())
      differences += "lacks the species " + shortNameList(missing);
    if (!extra.empty())
      differences += (missing.empty() ? "" : " and ") + std::string("holds species the reference "
                                                                  "tree lacks: ") +
                     shortNameList(extra);
    throw RunFailure(start + differences + "." + allowed, RunFailure::Stream::Err);
  }
  if (!haveSameUnrootedTopology(reference, fitted))
    throw RunFailure(start + "has another topology than the reference tree (compared "
                             "unrooted)." + allowed,
                     RunFailure::Stream::Err);
  const bpp::Node* withoutLength = firstBranchWithoutLength(fitted);
  if (withoutLength != nullptr)
    throw RunFailure(
        start + "has no length on the branch above " + speciesBelow(*withoutLength) + "." + allowed,
        RunFailure::Stream::Err);
}

}  // namespace tarnvel
