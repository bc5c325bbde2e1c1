// Trees compared branch by branch as unrooted trees: same topology, lengths
// copied back onto a rooted tree, names restored.
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <gtest/gtest.h>

#include "tf/SplitTools.h"
#include "tf/TfFailure.h"
#include "tf/TreeTexts.h"

namespace {

PhyloTreePtr tree(const std::string& newick) {
  std::vector<PhyloTreePtr> trees = tf::parseNewickTrees(newick, "test tree");
  return std::move(trees.at(0));
}

// Each pair is checked in both orders, so the comparison must be symmetric.
TEST(HaveSameUnrootedTopology, RootingAndOrderDoNotMatter) {
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // Re-rooting and reordering keep the topology equal, while swapped leaves, a collapsed branch, a
  // different leaf set and a different leaf count each make it differ. (a,b,c) equals ((a,c),b)
  // because a three-leaf unrooted tree has only one shape.
  const std::vector<Case> cases = {
      {"((a,b),((c,d),(e,f)));", "(a,(b,((c,d),(e,f))));", true},
      {"((a,b),((c,d),(e,f)));", "((e,f),(d,c),(b,a));", true},
      {"((a,b),((c,d),(e,f)));", "(((a,b),(c,d)),(e,f));", true},
      {"((a,b),((c,d),(e,f)));", "((a,c),((b,d),(e,f)));", false},
      {"((a,b),((c,d),(e,f)));", "((a,b),(c,d,(e,f)));", false},
      {"((a,b),(c,d,(e,f)));", "(a,b,(c,d,(e,f)));", true},
      {"((a,b),(c,d));", "((a,b),(c,e));", false},
      {"((a,b),(c,d));", "((a,b),(c,d,e));", false},
      {"(a,b,c);", "((a,c),b);", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tf::haveSameUnrootedTopology(*tree(c.first), *tree(c.second)), c.same)
        << c.first << " " << c.second;
    EXPECT_EQ(tf::haveSameUnrootedTopology(*tree(c.second), *tree(c.first)), c.same)
        << c.second << " " << c.first;
  }
}

TEST(SortedLeafNames, SortedAndWithoutRepeats) {
  const std::vector<std::string> expected = {"a", "b", "c", "d"};
  // Leaf names come back sorted ascending. A repeated name throws instead of being collapsed into
  // one entry.
  EXPECT_EQ(tf::sortedLeafNames(*tree("((d,b),(c,a));")), expected);
  EXPECT_THROW(tf::sortedLeafNames(*tree("((a,b),(c,a));")), tf::TfFailure);
}

TEST(CopyLengthsBySplits, KeepsTheRootingAndSharesTheRootBranch) {
  // The target root's two branches form a single unrooted branch. The fitted length 0.9 for that
  // split is halved into 0.45 on each side, support 80 stays, and every old length of 9 is
  // replaced.
  PhyloTreePtr target = tree("((a:9,b:9)80:9,((c,d),(e,f)):9):5;");
  const PhyloTreePtr fitted = tree("(a:0.1,b:0.2,((c:0.3,d:0.4):0.5,(e:0.6,f:0.7):0.8):0.9);");
  tf::copyLengthsBySplits(*target, *fitted);
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*target, false),
            "((a:0.1,b:0.2)80:0.45,((c:0.3,d:0.4):0.5,(e:0.6,f:0.7):0.8):0.45);\n");
}

TEST(CopyLengthsBySplits, MultifurcationsAndTwoBranchRootsInTheFittedTree) {
  PhyloTreePtr target = tree("(a,b,(c,d,e));");
  // The fitted tree's root of two sons makes one branch of 0.25 + 0.5.
  const PhyloTreePtr fitted = tree("((a:0.1,b:0.2):0.25,(c:0.3,d:0.4,e:0.6):0.5);");
  // The branch above c, d, e in the target gets the fitted 0.25 + 0.5 = 0.75, and the
  // multifurcation is matched as one split.
  tf::copyLengthsBySplits(*target, *fitted);
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*target, false),
            "(a:0.1,b:0.2,(c:0.3,d:0.4,e:0.6):0.75);\n");
}

TEST(CopyLengthsBySplits, RefusesTreesThatDoNotMatch) {
  PhyloTreePtr target = tree("((a,b),(c,d),(e,f));");
  // The first fitted tree groups a with c, a split the target lacks. The second has leaf g instead
  // of f, and the third leaves the (c,d) branch without a length; each is refused.
  EXPECT_THROW(tf::copyLengthsBySplits(*target, *tree("((a:1,c:1):1,(b:1,d:1):1,(e:1,f:1):1);")),
               tf::TfFailure);
  EXPECT_THROW(tf::copyLengthsBySplits(*target, *tree("((a:1,b:1):1,(c:1,d:1):1,(e:1,g:1):1);")),
               tf::TfFailure);
  EXPECT_THROW(tf::copyLengthsBySplits(*target, *tree("((a:1,b:1):1,(c:1,d:1),(e:1,f:1):1);")),
               tf::TfFailure);
}

TEST(RenameLeaves, OnlyTheNamesListed) {
  PhyloTreePtr renamed = tree("((a_1:1,b:1)90:1,(c_y:1,a_2:1):1);");
  // Pairs are new name then old, as readChangedNames gives them. "zz" matches no leaf and is
  // ignored without failing, while a_2, b and support 90 stay as they were.
  tf::renameLeaves(*renamed, {{"a_1", "a#1"}, {"c_y", "c@y"}, {"zz", "z"}});
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*renamed, false),
            "((a#1:1,b:1)90:1,(c@y:1,a_2:1):1);\n");
}

}  // namespace
