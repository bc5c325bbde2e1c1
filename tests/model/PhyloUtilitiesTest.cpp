#include "model/PhyloUtilities.h"

#include <gtest/gtest.h>

#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

namespace {

PhyloTreePtr parse(const std::string& newick) {
  return PhyloTreePtr(
      bpp::TreeTemplateTools::parenthesisToTree(newick, true, bpp::TreeTools::BOOTSTRAP, false,
                                                false));
}

TEST(RmBootstrapValues, StripsEverySupportAndKeepsTheRest) {
  const PhyloTreePtr tree = parse("((A:0.1,B:0.2)85:0.3,(C:0.4,D:0.5)40:0.6);");
  const PhyloTreePtr stripped = rmBootstrapValues(*tree);
  for (const bpp::Node* node : stripped->getNodes())
    EXPECT_FALSE(node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP));
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*stripped),
            "((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6);\n");
  // The given tree keeps its supports.
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP),
            "((A:0.1,B:0.2)85:0.3,(C:0.4,D:0.5)40:0.6);\n");
}

TEST(RmBootstrapValues, TreeWithoutSupportsGivesAnEqualCopy) {
  const PhyloTreePtr tree = parse("((A,B),(C,D));");
  const PhyloTreePtr stripped = rmBootstrapValues(*tree);
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*stripped),
            bpp::TreeTemplateTools::treeToParenthesis(*tree));
  EXPECT_EQ(stripped->getNodesId(), tree->getNodesId());
}

}  // namespace
