#include "outside/FittedBranchLengths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include "model/RunFailure.h"

namespace {

using tarnvel::copyFittedBranchLengths;
using tarnvel::hasMultifurcation;
using tarnvel::resolveMultifurcations;

PhyloTreePtr parse(const std::string& newick) {
  return PhyloTreePtr(bpp::TreeTemplateTools::parenthesisToTree(
      newick, true, bpp::TreeTools::BOOTSTRAP, false, false));
}

std::string newick(const PhyloTree& tree) {
  return bpp::TreeTemplateTools::treeToParenthesis(tree, true, bpp::TreeTools::BOOTSTRAP);
}

TEST(CopyFittedBranchLengths, KeepsTheGivenRootingAndTopology) {
  struct Case {
    std::string given;
    std::string fitted;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Root branch shared in halves when the given tree has no lengths.
      {"((A,B),(C,D));", "(A:1,B:2,(C:3,D:4):10);", "((A:1,B:2):5,(C:3,D:4):5);"},
      // ... and in the proportion of the given lengths when it has some.
      {"((A:1,B:1):3,(C:1,D:1):1);", "(A:1,B:2,(C:3,D:4):10);", "((A:1,B:2):7.5,(C:3,D:4):2.5);"},
      // The fitted tree rooted at the father of a leaf, far from the given root;
      // supports and other properties of the given tree stay.
      {"(((A,B)90,C)75,(D,E)60);", "(A:0.1,B:0.2,(C:0.3,(D:0.4,E:0.5):0.6):0.7);",
       "(((A:0.1,B:0.2)90:0.7,C:0.3)75:0.3,(D:0.4,E:0.5)60:0.3);"},
      // A root on a leaf branch.
      {"(A,(B,(C,D)));", "(B:2,(C:3,D:4):5,A:1);", "(A:0.5,(B:2,(C:3,D:4):5):0.5);"},
      // Unrooted given tree, listed in another order.
      {"(D,C,(B,A));", "(A:1,B:2,(C:3,D:4):10);", "(D:4,C:3,(B:2,A:1):10);"},
      // A multifurcation fitted on one of its resolutions: its own branches only.
      {"((A,B,C),(D,E));", "(A:1,(B:2,C:3):0.5,(D:4,E:5):6);", "((A:1,B:2,C:3):3,(D:4,E:5):3);"},
      // The fitted tree rooted with two sons: the two halves are one branch.
      {"(A,B,(C,D));", "((A:1,B:2):4,(C:3,D:4):6);", "(A:1,B:2,(C:3,D:4):10);"},
  };
  for (const Case& c : cases) {
    const PhyloTreePtr given = parse(c.given);
    const std::string before = newick(*given);
    const PhyloTreePtr result = copyFittedBranchLengths(*given, *parse(c.fitted));
    EXPECT_EQ(newick(*result), c.expected + "\n") << c.given;
    EXPECT_EQ(newick(*given), before);
    EXPECT_EQ(result->getNodesId(), given->getNodesId());
  }
}

TEST(CopyFittedBranchLengths, RefusesTreesThatDoNotMatch) {
  struct Case {
    std::string given;
    std::string fitted;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"((A,B),(C,D));", "(A:1,B:1,(C:1,E:1):1);",
       "Error: the tree with fitted branch lengths does not hold the species of the given tree."},
      {"((A,B),(C,D));", "(A:1,B:1,C:1);",
       "Error: the tree with fitted branch lengths does not hold the species of the given tree."},
      {"((A,B),(C,D),E);", "((A:1,C:1):1,(B:1,D:1):1,E:1);",
       "Error: the tree with fitted branch lengths has no branch length for the branch "
       "separating C D from the other species."},
      {"((A,B),(C,D));", "(A:1,B:1,(C:1,D:1));",
       "Error: the tree with fitted branch lengths has no branch length for the branch "
       "separating C D from the other species."},
  };
  for (const Case& c : cases) {
    try {
      copyFittedBranchLengths(*parse(c.given), *parse(c.fitted));
      ADD_FAILURE() << c.given << " accepted";
    } catch (const tarnvel::RunFailure& failure) {
      EXPECT_EQ(failure.what(), c.message);
      EXPECT_EQ(failure.getStatus(), -1);
    }
  }
}

// A random rooted binary tree on `leaves` species with positive lengths.
PhyloTreePtr randomTree(std::mt19937& random, int leaves) {
  std::uniform_real_distribution<double> length(0.01, 1.0);
  std::vector<bpp::Node*> pool;
  for (int i = 0; i < leaves; ++i) {
    auto* leaf = new bpp::Node("sp" + std::to_string(i));
    leaf->setDistanceToFather(length(random));
    pool.push_back(leaf);
  }
  while (pool.size() > 1) {
    std::shuffle(pool.begin(), pool.end(), random);
    auto* joint = new bpp::Node();
    joint->addSon(pool.back());
    pool.pop_back();
    joint->addSon(pool.back());
    pool.pop_back();
    joint->setDistanceToFather(length(random));
    pool.push_back(joint);
  }
  pool.front()->deleteDistanceToFather();
  PhyloTreePtr tree(new PhyloTree(pool.front()));
  tree->resetNodesId();
  return tree;
}

TEST(CopyFittedBranchLengths, GivesBackTheLengthsOfARerootedCopyOnRandomTrees) {
  std::mt19937 random(20240607);
  for (int round = 0; round < 60; ++round) {
    const int leaves = 3 + round % 70;
    const PhyloTreePtr original = randomTree(random, leaves);
    // The same tree as a tree program returns it: re-rooted at the father of
    // some leaf, the old root left as a node with one son.
    PhyloTreePtr fitted(original->clone());
    const std::vector<bpp::Node*> leafNodes = fitted->getLeaves();
    fitted->rootAt(leafNodes[random() % leafNodes.size()]->getFather());
    ASSERT_EQ(fitted->getNumberOfLeaves(), original->getNumberOfLeaves());
    const PhyloTreePtr result = copyFittedBranchLengths(*original, *fitted);
    const std::vector<bpp::Node*> expectedNodes = original->getNodes();
    for (const bpp::Node* expected : expectedNodes) {
      const bpp::Node* got = result->getNode(expected->getId());
      ASSERT_EQ(got->hasDistanceToFather(), expected->hasDistanceToFather());
      if (expected->hasDistanceToFather()) {
        EXPECT_NEAR(got->getDistanceToFather(), expected->getDistanceToFather(), 1e-9)
            << "round " << round << " node " << expected->getId();
      }
    }
  }
}

TEST(ResolveMultifurcations, ResolvesWhatRAxMLRefusesAndNothingElse) {
  struct Case {
    std::string tree;
    bool multifurcating;
    std::string resolved;
  };
  const std::vector<Case> cases = {
      {"((A,B),(C,D));", false, "((A,B),(C,D));"},
      {"(A,B,(C,D));", false, "(A,B,(C,D));"},
      {"(A,B,C,D,E);", true, "(A,B,(C,(D,E)));"},
      {"((A:1,B:2,C:3,D:4):5,E:6);", true, "((A:1,(B:2,(C:3,D:4))):5,E:6);"},
      {"(((A,B,C),D),E,F);", true, "(((A,(B,C)),D),E,F);"},
  };
  for (const Case& c : cases) {
    const PhyloTreePtr tree = parse(c.tree);
    EXPECT_EQ(hasMultifurcation(*tree), c.multifurcating) << c.tree;
    const PhyloTreePtr resolved = resolveMultifurcations(*tree);
    EXPECT_FALSE(hasMultifurcation(*resolved));
    EXPECT_EQ(newick(*resolved), c.resolved + "\n");
    EXPECT_EQ(newick(*tree), c.tree + "\n");
  }
}

}  // namespace
