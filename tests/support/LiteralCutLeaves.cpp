/*
 * Removes leaves from a tree one at a time the plain way, and renders trees as text so that two
 * trees can be compared node for node. literalCutLeaves clones the input and, for each name in
 * turn, hands the current tree to literalCutLeave, which re-roots a copy on another leaf, deletes
 * the leaf and splices out its father. Every round yields a fresh tree, so the leaf is looked up
 * again by name. newickWithIds and exactTreeText serialise the result, the latter down to the last
 * bit of every length and support.
 */
#include "support/LiteralCutLeaves.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "model/PhyloUtilities.h"
#include "support/RandomTrees.h"

namespace tarnvel_test {
namespace {

// Reads the bootstrap property as a double; the reference dynamic_cast throws std::bad_cast when
// the property is not a bpp::Number<double>, and the caller checks that the property exists first.
double supportOf(const bpp::Node* node) {
  return dynamic_cast<const bpp::Number<double>&>(
             *node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
      .getValue();
}

// Returns a new re-rooted tree without the leaf of id leafId and leaves `tree` unchanged; when the
// leaf's father is the root of the re-rooted copy, the call throws.
PhyloTreePtr literalCutLeave(const PhyloTree& tree, int leafId, bool keepMaxBP) {
  const std::string name = tree.getNode(leafId)->getName();
  const std::vector<std::string> names = tree.getLeavesNames();
  // The pivot is the first leaf, in getLeavesNames order, with another name; a tree whose leaves
  // all carry the cut name has none.
  const auto pivot = std::find_if(names.begin(), names.end(),
                                  [&name](const std::string& other) { return other != name; });
  if (pivot == names.end())
    throw std::runtime_error("no other leaf");
  PhyloTreePtr rooted = bppReRoot(tree, *pivot);

  bpp::Node* leaf = nullptr;
  // Keeps the first leaf of that name in getLeaves order, so with duplicate names only that one is
  // cut.
  for (bpp::Node* candidate : rooted->getLeaves())
    if (leaf == nullptr && candidate->getName() == name)
      leaf = candidate;
  bpp::Node* father = leaf->getFather();
  if (!father->hasFather())
    throw std::runtime_error("leaf below the root");
  // A father with three sons or more still has two after losing the leaf, so it stays.
  if (father->getNumberOfSons() > 2) {
    father->removeSon(leaf);
    delete leaf;
    return rooted;
  }
  bpp::Node* grandfather = father->getFather();
  bpp::Node* brother = father->getSon(0) == leaf ? father->getSon(1) : father->getSon(0);
  // Brother at 0.2 under a father at 0.3 gives 0.5; when either length is missing the brother
  // keeps its own.
  const bool sumLengths = brother->hasDistanceToFather() && father->hasDistanceToFather();
  const double length =
      sumLengths ? brother->getDistanceToFather() + father->getDistanceToFather() : 0.0;
  // Supports 70 and 90 leave 90 on the brother; with only one present, the brother's own stays.
  if (keepMaxBP && brother->hasBranchProperty(bpp::TreeTools::BOOTSTRAP) &&
      father->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
    brother->setBranchProperty(
        bpp::TreeTools::BOOTSTRAP,
        bpp::Number<double>(std::max(supportOf(brother), supportOf(father))));
  father->removeSon(leaf);
  grandfather->removeSon(father);
  father->removeSon(brother);
  grandfather->addSon(brother);
  delete leaf;
  if (sumLengths)
    brother->setDistanceToFather(length);
  // The father is freed only after both sons have been removed from it.
  delete father;
  return rooted;
}

}  // namespace

PhyloTreePtr literalCutLeaves(const PhyloTree& tree, const std::vector<std::string>& names,
                              bool rmBP) {
  PhyloTreePtr current(tree.clone());
  for (const std::string& name : names) {
    // Ids change with each re-rooting, so the leaf is found again by name.
    const int id = current->getLeafId(name);
    // With rmBP the cut works on a copy stripped of supports and merges none.
    current = rmBP ? literalCutLeave(*rmBootstrapValues(*current), id, false)
                   : literalCutLeave(*current, id, true);
  }
  return current;
}

std::string newickWithIds(const PhyloTree& tree) {
  std::string text = toNewick(tree);
  for (const bpp::Node* node : tree.getNodes())
    text += " " + std::to_string(node->getId());
  return text;
}

std::string exactTreeText(const PhyloTree& tree) {
  const auto hex = [](double value) {
    char text[40];
    // %a prints the exact binary value, so lengths differing in the last bit give different text.
    std::snprintf(text, sizeof text, "%a", value);
    return std::string(text);
  };
  std::string text;
  for (const bpp::Node* node : tree.getNodes()) {
    text += "[" + std::to_string(node->getId());
    if (node->hasName())
      text += " " + node->getName();
    if (node->hasDistanceToFather())
      text += " :" + hex(node->getDistanceToFather());
    for (const std::string& property : node->getBranchPropertyNames()) {
      const auto* number =
          dynamic_cast<const bpp::Number<double>*>(node->getBranchProperty(property));
      text += " " + property + "=" + (number != nullptr ? hex(number->getValue()) : "?");
    }
    text += " sons " + std::to_string(node->getNumberOfSons()) + "]";
  }
  return text;
}

}  // namespace tarnvel_test
