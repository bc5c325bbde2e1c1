// The one-pass cut and the split-set comparison against cutLeaves and Bio++'s
// topology test, on fixtures and on random trees.
#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "model/PhyloUtilities.h"
#include "model/SplitTable.h"
#include "model/TreeRestriction.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using Names = std::vector<std::string>;
using tarnvel_test::parseTree;
using tarnvel_test::RandomTreeOptions;

// Writes lengths and bootstrap supports, then drops the final newline so the text ends at ';' like
// the literal strings.
std::string newick(const PhyloTree& tree) {
  std::string text =
      bpp::TreeTemplateTools::treeToParenthesis(tree, true, bpp::TreeTools::BOOTSTRAP);
  text.pop_back();
  return text;
}

// Each split of a tree, whatever its root, with the summed length of its
// branches and, for a non-trivial split, the supports its branches carry.
struct Edge {
  // Summed, because a binary root splits one unrooted branch over two nodes.
  double length = 0;
  std::vector<double> supports;
};
// Keys are the names of the canonical side, so one split reached from either side or from any root
// gets one entry.
std::map<Names, Edge> unrootedEdges(const PhyloTree& tree) {
  const TreeSplits splits = computeTreeSplits(tree);
  const size_t n = splits.table.getElementNames().size();
  std::map<Names, Edge> edges;
  const auto add = [&](const SpeciesBitset& side, const bpp::Node* node) {
    Edge& edge = edges[splits.table.toNames(side.canonical())];
    edge.length += node->getDistanceToFather();
    const size_t count = side.count();
    // Supports are kept only for non-trivial splits. With n = 5, sides of 1 or 4 species are
    // skipped and sides of 2 or 3 are kept.
    if (count > 1 && count + 1 < n && node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      edge.supports.push_back(dynamic_cast<const bpp::Number<double>*>(
                                  node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
                                  ->getValue());
  };
  for (size_t i = 0; i < splits.table.getNumberOfBipartitions(); ++i)
    add(splits.table.getSide0(i), splits.nodes[i]);
  // The root's second son, which the list skips, is the other half of the root split.
  const bpp::Node* root = tree.getRootNode();
  // The second son's length is added under the first son's row, which is the same split.
  if (root->getNumberOfSons() == 2)
    add(splits.table.getSide0(
            std::find(splits.nodes.begin(), splits.nodes.end(), root->getSon(0)) -
            splits.nodes.begin()),
        root->getSon(1));
  return edges;
}

TEST(CutLeavesUnrooted, MergesChainsAndTheRootIntoOneBranch) {
  struct Case {
    const char* tree;
    Names cut;
    const char* result;
  };
  // The first case keeps a's support-free branch at 1+3 = 4 and drops 80. In the third, cutting a
  // gives b 1+1 = 2, and the two root branches join as 2+3 = 5. The last case cuts nothing and
  // must return the same text.
  const std::vector<Case> cases = {
      // b goes: a's branch takes its father's length, not its support.
      {"(((a:1,b:2)80:3,c:4)60:1,(d:5,e:6)70:2,f:7);", {"b"},
       "((a:4,c:4)60:1,(d:5,e:6)70:2,f:7);"},
      // The root left with two sons: (d,e) hangs below (a,c), lengths summed,
      // the larger support kept.
      {"(((a:1,b:2)80:3,c:4)60:1,(d:5,e:6)70:2,f:7);", {"b", "f"}, "(a:4,c:4,(d:5,e:6)70:3);"},
      // A rooted tree: its two root branches are one.
      {"(((a:1,b:1)80:1,c:1)60:2,((d:1,e:1)50:1,f:1)40:3);", {"a"},
       "(b:2,c:1,((d:1,e:1)50:1,f:1)40:5);"},
      {"((a:1,b:1)90:1,(c:1,d:1)90:1,e:1);", {}, "((a:1,b:1)90:1,(c:1,d:1)90:1,e:1);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    EXPECT_EQ(newick(*cutLeavesUnrooted(*parseTree(c.tree), c.cut)), c.result);
  }
}

TEST(CutLeavesUnrooted, RefusesANameThatIsNoLeafAndFallsBackBelowThreeLeaves) {
  const PhyloTreePtr tree = parseTree("((a:1,b:1)90:1,(c:1,d:1)90:1,e:1);");
  // zz is no leaf, so some exception must be raised.
  EXPECT_NE(tarnvel_test::exceptionText([&] { cutLeavesUnrooted(*tree, {"a", "zz"}); }),
            "(no exception)");
  // Three of five cut leaves two leaves, and the result must match cutLeaves.
  EXPECT_EQ(newick(*cutLeavesUnrooted(*tree, {"a", "b", "c"})),
            newick(*cutLeaves(*tree, {"a", "b", "c"}, false)));
}

TEST(CutLeavesUnrooted, GivesTheTreeOfCutLeavesOnRandomTrees) {
  std::mt19937 rng(606);
  for (int round = 0; round < 300; ++round) {
    RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.supports = rng() % 5 != 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    const Names names = tarnvel_test::speciesNames(4 + rng() % 40);
    const PhyloTreePtr tree = rng() % 6 == 0 ? tarnvel_test::caterpillarTree(names, options, rng)
                                             : tarnvel_test::randomTree(names, options, rng);
    Names cut;
    for (const std::string& name : names)
      if (rng() % 3 != 0 && cut.size() + 3 < names.size())
        cut.push_back(name);
    // Shuffled so the order of the cut list cannot matter.
    std::shuffle(cut.begin(), cut.end(), rng);
    SCOPED_TRACE(newick(*tree));

    const PhyloTreePtr fast = cutLeavesUnrooted(*tree, cut);
    const PhyloTreePtr literal = cutLeaves(*tree, cut, false);
    // A rooted tree is read as Bio++ unroots it: the same text as the cut of
    // an unrooted copy.
    if (tree->isRooted()) {
      const PhyloTreePtr unrooted(tree->clone());
      unrooted->unroot();
      ASSERT_EQ(newick(*fast), newick(*cutLeavesUnrooted(*unrooted, cut))) << "round " << round;
    }
    ASSERT_TRUE(tarnvel_test::bioppHaveSameTopology(*fast, *literal)) << "round " << round;
    // After any cut the root must carry at least three sons; two are allowed only when nothing was
    // cut.
    EXPECT_GE(fast->getRootNode()->getNumberOfSons(), cut.empty() ? 2u : 3u);
    const std::map<Names, Edge> fastEdges = unrootedEdges(*fast);
    const std::map<Names, Edge> literalEdges = unrootedEdges(*literal);
    ASSERT_EQ(fastEdges.size(), literalEdges.size());
    for (const auto& entry : literalEdges) {
      // at throws on a split that cutLeaves has and the fast cut lacks.
      const Edge& edge = fastEdges.at(entry.first);
      // Lengths are sums along merged chains, so they are compared within a tolerance.
      EXPECT_NEAR(edge.length, entry.second.length, 1e-9);
      EXPECT_EQ(edge.supports, entry.second.supports) << "round " << round;
    }
  }
}

TEST(HaveSameUnrootedTopology, AnswersAsBioppOnRandomTreePairs) {
  std::mt19937 rng(707);
  size_t same = 0;
  for (int round = 0; round < 300; ++round) {
    RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    const Names names = tarnvel_test::speciesNames(3 + rng() % 25);
    const PhyloTreePtr first = tarnvel_test::randomTree(names, options, rng);
    PhyloTreePtr second;
    // Four kinds of pair: the same tree rerooted, one prune and regraft, an independent tree, and
    // a tree on one species more.
    switch (rng() % 4) {
      case 0:  // the same tree rooted elsewhere
        second = bppReRoot(*first, names[rng() % names.size()]);
        break;
      case 1:
        second = tarnvel_test::pruneAndRegraft(*first, 1, options, rng);
        break;
      case 2:
        second = tarnvel_test::randomTree(names, options, rng);
        break;
      default:  // other species
        second = tarnvel_test::randomTree(tarnvel_test::speciesNames(names.size() + 1), options,
                                          rng);
    }
    SCOPED_TRACE(newick(*first) + " " + newick(*second));
    const bool expected = tarnvel_test::bioppHaveSameTopology(*first, *second);
    ASSERT_EQ(haveSameUnrootedTopology(*first, *second), expected) << "round " << round;
    same += expected ? 1 : 0;
  }
  // Enough equal pairs must occur for the true answer to be exercised, not only false.
  EXPECT_GT(same, 60u);
}

TEST(SpeciesBitset, ComparesAndSubtractsSets) {
  SpeciesBitset small(70);
  SpeciesBitset large(70);
  // Positions 3 and 66 sit at both ends of a 70-species set.
  for (size_t p : {3, 66})
    small.set(p);
  for (size_t p : {1, 3, 40, 66})
    large.set(p);
  EXPECT_TRUE(small.isSubsetOf(large));
  EXPECT_FALSE(large.isSubsetOf(small));
  EXPECT_TRUE(SpeciesBitset(70).isSubsetOf(small));
  EXPECT_TRUE(small.intersects(large));
  // Removing {3, 66} from {1, 3, 40, 66} leaves {1, 40}, which no longer meets small.
  large -= small;
  EXPECT_EQ(large.positions(), (std::vector<size_t>{1, 40}));
  EXPECT_FALSE(small.intersects(large));
}

}  // namespace
