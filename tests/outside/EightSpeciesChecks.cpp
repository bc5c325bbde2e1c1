/*
 * Implements the checks declared in the header for trees from the real outside programs. The first
 * checks a tree's species, the supports on its inner branches and the split between the halves A
 * to D and E to H. The second compares two trees by their Newick text with lengths and supports
 * removed, then checks every non-root branch of the fitted tree for a length of 0 or more.
 */
#include "outside/EightSpeciesChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

namespace tarnvel_test {

using Words = std::vector<std::string>;

void expectSupportedEightSpeciesTree(const PhyloTree& tree, const std::string& label) {
  Words leaves = tree.getLeavesNames();
  std::sort(leaves.begin(), leaves.end());
  EXPECT_EQ(leaves, (Words{"A", "B", "C", "D", "E", "F", "G", "H"})) << label;
  bool halvesFound = false;
  for (const bpp::Node* node : tree.getInnerNodes()) {
    // The root has no branch above it, so it carries no support and splits nothing.
    if (!node->hasFather())
      continue;
    EXPECT_TRUE(node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP)) << label;
    Words below = bpp::TreeTemplateTools::getLeavesNames(*node);
    std::sort(below.begin(), below.end());
    // Either half counts: whichever half the root lies in, the other shows up as a clade.
    halvesFound =
        halvesFound || below == Words{"A", "B", "C", "D"} || below == Words{"E", "F", "G", "H"};
  }
  EXPECT_TRUE(halvesFound) << label;
}

std::string treeShape(const PhyloTree& tree) {
  // Works on a clone so the caller's tree keeps its lengths and supports.
  const PhyloTreePtr copy(tree.clone());
  for (bpp::Node* node : copy->getNodes()) {
    node->deleteDistanceToFather();
    if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
  }
  // With both removed, two texts differ only in topology, rooting, names and the order of sons.
  return bpp::TreeTemplateTools::treeToParenthesis(*copy, true, bpp::TreeTools::BOOTSTRAP);
}

void expectLengthsOnTheGivenShape(const PhyloTree& given, const PhyloTree& fitted,
                                  const std::string& label) {
  EXPECT_EQ(treeShape(fitted), treeShape(given)) << label;
  for (const bpp::Node* node : fitted.getNodes()) {
    if (!node->hasFather())
      continue;
    // ASSERT ends the test here rather than reading a length that is not there.
    ASSERT_TRUE(node->hasDistanceToFather()) << label;
    EXPECT_GE(node->getDistanceToFather(), 0.0) << label;
  }
}

}  // namespace tarnvel_test
