// Nodal distances, the merge search and the monophyly tests of PhyloUtilities,
// on small inline trees, with the library's own distance computation and the
// splits of random trees as oracles.
#include <Bpp/Numeric/Matrix/MatrixTools.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <set>

#include "e2e/ProcessRunner.h"
#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"
#include "support/ModelTestHelpers.h"
#include "support/OutputCapture.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::parseTree;
using tarnvel_test::runFailureText;
using Names = std::vector<std::string>;

// A matrix as "names | row; row; ...", whole numbers only.
std::string describe(const bpp::DistanceMatrix& matrix) {
  std::string text;
  for (const std::string& name : matrix.getNames())
    text += name + " ";
  text += "|";
  for (size_t i = 0; i < matrix.size(); ++i) {
    text += i == 0 ? " " : "; ";
    for (size_t j = 0; j < matrix.size(); ++j)
      text += (j == 0 ? "" : " ") + std::to_string(static_cast<long>(matrix(i, j)));
  }
  return text;
}

// The nodal distances the plain way: unit lengths on an unrooted copy, the
// library's path lengths, every entry lowered by one, the diagonal back to 0.
std::unique_ptr<bpp::DistanceMatrix> libraryNodalDistances(const PhyloTree& tree) {
  PhyloTreePtr copy(tree.clone());
  if (copy->isRooted())
    copy->unroot();
  for (bpp::Node* node : copy->getNodes())
    if (node->hasFather())
      node->setDistanceToFather(1.0);
  std::unique_ptr<bpp::DistanceMatrix> matrix(bpp::TreeTools::getDistanceMatrix(*copy));
  bpp::MatrixTools::scale(matrix->asMatrix(), 1.0, -1.0);
  for (size_t i = 0; i < matrix->size(); ++i)
    (*matrix)(i, i) = 0;
  return matrix;
}

// The rooted test the plain way: the library's last common ancestor of the
// named leaves, and its leaves.
bool libraryMonophyleticRooted(const PhyloTree& tree, const Names& names) {
  const int ancestor = bpp::TreeTools::getLastCommonAncestor(tree, leavesToIds(tree, names));
  const Names below = bpp::TreeTemplateTools::getLeavesNames(*tree.getNode(ancestor));
  const std::set<std::string> wanted(names.begin(), names.end());
  return std::all_of(below.begin(), below.end(),
                     [&wanted](const std::string& leaf) { return wanted.count(leaf) != 0; });
}

// Whether `names` is one side of a branch of the tree, rooted or not.
bool isSideOfABranch(const PhyloTree& tree, const Names& names) {
  const std::set<std::string> wanted(names.begin(), names.end());
  const Names all = tree.getLeavesNames();
  for (const bpp::Node* node : tree.getNodes()) {
    if (!node->hasFather())
      continue;
    const Names belowNames = bpp::TreeTemplateTools::getLeavesNames(*node);
    const std::set<std::string> below(belowNames.begin(), belowNames.end());
    std::set<std::string> above;
    for (const std::string& leaf : all)
      if (below.count(leaf) == 0)
        above.insert(leaf);
    if (below == wanted || above == wanted)
      return true;
  }
  return false;
}

// The names the inner nodes carry, in post-order.
Names innerNames(const PhyloTree& tree) {
  Names names;
  for (const bpp::Node* node : tree.getNodes())
    if (node->getNumberOfSons() > 0 && node->hasName())
      names.push_back(node->getName());
  return names;
}

// `count` names drawn from `species`, in random order.
Names drawNames(const Names& species, size_t count, std::mt19937& rng) {
  Names names = species;
  std::shuffle(names.begin(), names.end(), rng);
  names.resize(count);
  return names;
}

std::vector<bpp::Node*> leafNodes(PhyloTree& tree, const Names& names) {
  std::vector<bpp::Node*> nodes;
  for (const std::string& name : names)
    nodes.push_back(tree.getNode(name));
  return nodes;
}

// ---- Nodal distances and restriction -------------------------------------------

TEST(NodalDistanceMatrix, CountsInnerNodesOfTheUnrootedTree) {
  struct Case {
    const char* tree;
    const char* matrix;
  };
  const Case cases[] = {
      {"((a,b),c,d);", "a b c d | 0 1 2 2; 1 0 2 2; 2 2 0 1; 2 2 1 0"},
      // The root of a rooted tree is no inner node of the unrooted one.
      {"((a,b),(c,d));", "a b c d | 0 1 2 2; 1 0 2 2; 2 2 0 1; 2 2 1 0"},
      {"((a:5,b:0.1)90:2,c:1,(d,e));",
       "a b c d e | 0 1 2 3 3; 1 0 2 3 3; 2 2 0 2 2; 3 3 2 0 1; 3 3 2 1 0"},
      // A polytomy: every son at distance 1 from the others.
      {"((a,b,c),d,e);", "a b c d e | 0 1 1 2 2; 1 0 1 2 2; 1 1 0 2 2; 2 2 2 0 1; 2 2 2 1 0"},
      // Two leaves under a root: the library cannot unroot it, its root counts.
      {"(a,b);", "a b | 0 1; 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    const PhyloTreePtr tree = parseTree(c.tree);
    const std::string before = tarnvel_test::toNewick(*tree);
    EXPECT_EQ(describe(*getNodalDistanceMatrix(*tree)), c.matrix);
    EXPECT_EQ(tarnvel_test::toNewick(*tree), before) << "the given tree changed";
  }
}

TEST(NodalDistanceMatrix, SameNamesAndEntriesAsTheLibraryPathLengthsOnRandomTrees) {
  std::mt19937 rng(1131);
  for (int round = 0; round < 60; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.lengths = rng() % 2 == 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    const PhyloTreePtr tree =
        tarnvel_test::randomTree(tarnvel_test::speciesNames(2 + rng() % 18), options, rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    ASSERT_EQ(describe(*getNodalDistanceMatrix(*tree)), describe(*libraryNodalDistances(*tree)));
  }
}

TEST(SubDistanceMatrix, KeepsTheGivenNamesInTheirOrder) {
  const PhyloTreePtr tree = parseTree("((a,b),c,(d,e));");
  const auto full = getNodalDistanceMatrix(*tree);
  EXPECT_EQ(describe(*getSubDistanceMatrix({"e", "a", "b"}, *full)), "e a b | 0 3 3; 3 0 1; 3 1 0");
  EXPECT_EQ(describe(*getSubDistanceMatrix({}, *full)), "|");
  EXPECT_THROW(getSubDistanceMatrix({"a", "zz"}, *full), bpp::Exception);
}

TEST(SubDistanceMatrix, AFailedAllocationEndsTheRunWithItsMessage) {
  const std::string message =
      "Error allocating memory. DistanceMatrix* new_mat=new DistanceMatrix(keep_names.size()) IN "
      "getSubDistanceMatrix.";
  const PhyloTreePtr tree = parseTree("((a,b),c,d);");
  const auto full = getNodalDistanceMatrix(*tree);
  const DistanceMatrixMaker failing = [](const Names&) -> std::unique_ptr<bpp::DistanceMatrix> {
    throw std::bad_alloc();
  };
  const DistanceMatrixMaker empty = [](const Names&) {
    return std::unique_ptr<bpp::DistanceMatrix>();
  };
  EXPECT_EQ(runFailureText([&] { getSubDistanceMatrix({"a", "b"}, *full, failing); }), message);
  EXPECT_EQ(runFailureText([&] { getSubDistanceMatrix({"a", "b"}, *full, empty); }), message);
}

// ---- Rooted monophyly and groups -----------------------------------------------

TEST(AreMonophyleticRooted, TrueWhenTheAncestorHoldsNoOtherLeaf) {
  const PhyloTreePtr tree = parseTree("(((a,b),c),(d,(e,f)));");
  const std::vector<std::pair<Names, bool>> cases = {
      {{"a", "b"}, true},       {{"b", "a"}, true},      {{"a", "b", "c"}, true},
      {{"a", "c"}, false},      {{"d", "e", "f"}, true}, {{"e", "f", "d", "f"}, true},
      {{"c", "d"}, false},      {{"a"}, true},           {{"a", "b", "c", "d", "e", "f"}, true},
      {{"e", "f", "c"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    EXPECT_EQ(areMonophyleticRooted(*tree, c.first), c.second);
  }
}

TEST(AreMonophyleticRooted, RefusesAnUnrootedTreeAndUnknownOrMissingNames) {
  const PhyloTreePtr unrooted = parseTree("((a,b),c,d);");
  const PhyloTreePtr rooted = parseTree("((a,b),(c,d));");
  EXPECT_EQ(runFailureText([&] {
              areMonophyleticRooted(*unrooted, {"a", "b"});
            }),
            "areMonophyleticRooted : \nThe given tree is unrooted. ");
  EXPECT_THROW(areMonophyleticRooted(*rooted, {"a", "zz"}), bpp::Exception);
  EXPECT_THROW(areMonophyleticRooted(*rooted, {}), bpp::Exception);
}

TEST(AreMonophyleticRooted, SameAnswerAsTheLibraryAncestorOnRandomTrees) {
  std::mt19937 rng(2113);
  for (int round = 0; round < 60; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.multifurcation = rng() % 2 == 0 ? 0.3 : 0.0;
    const Names species = tarnvel_test::speciesNames(3 + rng() % 15);
    const PhyloTreePtr tree = tarnvel_test::randomTree(species, options, rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    for (int draw = 0; draw < 20; ++draw) {
      const Names names = drawNames(species, 1 + rng() % species.size(), rng);
      ASSERT_EQ(areMonophyleticRooted(*tree, names), libraryMonophyleticRooted(*tree, names))
          << testing::PrintToString(names);
    }
  }
}

TEST(AreInMonoGroup, TrueWhenOneGroupHoldsEveryName) {
  const MonoGroups groups = {{0, {"a", "b"}}, {3, {"c", "d", "e"}}};
  EXPECT_TRUE(areInMonoGroup({"e", "c"}, groups));
  EXPECT_TRUE(areInMonoGroup({"a", "b"}, groups));
  EXPECT_FALSE(areInMonoGroup({"a", "c"}, groups));
  EXPECT_FALSE(areInMonoGroup({"f"}, groups));
  EXPECT_TRUE(areInMonoGroup({}, groups));
  EXPECT_FALSE(areInMonoGroup({"a"}, MonoGroups()));
  EXPECT_FALSE(areInMonoGroup({}, MonoGroups()));
}

// ---- Unrooted monophyly by the merge search ------------------------------------

TEST(AreMonophyleticUnrooted, GroupsSisterEntriesUntilNoneIsLeft) {
  struct Case {
    const char* tree;
    Names names;
    bool expected;
  };
  const Case cases[] = {
      {"((a,b),c,d);", {"a", "b"}, true},
      {"((a,b),c,d);", {"c", "d"}, true},
      {"((a,b),c,d);", {"a", "c"}, false},
      // a and b first, then the merged entry next to c.
      {"((a,b),c,d);", {"a", "b", "c"}, true},
      {"((a,b),c,d);", {"c", "a", "b"}, true},
      // On a rooted tree the two sons of the root are next to each other.
      {"((a,b),(c,d));", {"a", "b", "c"}, true},
      {"((a,b),(c,d));", {"b", "c"}, false},
      {"(((a,b),c),(d,(e,f)));", {"c", "d", "e", "f"}, true},
      {"(((a,b),c),(d,(e,f)));", {"a", "b", "d"}, false},
      // Two cherries merged, then their merged entries.
      {"(((a,b),(c,d)),e,f);", {"a", "b", "c", "d"}, true},
      {"(((a,b),(c,d)),e,f);", {"a", "b", "c", "d", "e"}, true},
      {"(((a,b),(c,d)),e,f);", {"a", "b", "c", "e"}, false},
      // Three entries around one node: every leaf of the tree.
      {"(a,b,c);", {"a", "b", "c"}, true},
      {"((a,b),c,(d,e));", {"a", "b", "c", "d", "e"}, true},
      // Sons of a polytomy are all sisters of one another.
      {"((a,b,c),(d,e),f);", {"a", "b", "c"}, true},
      {"((a,b,c),(d,e),f);", {"c", "a", "b", "e", "d"}, true},
      {"((a,b,c),(d,e),f);", {"a", "b"}, true},
      {"((a,b,c),(d,e),f);", {"a", "d"}, false},
      // Merged groups joined again: the later passes find them.
      {"((h,i),(((a,b),(c,d)),e),(f,g));", {"h", "i", "a", "b", "c", "d", "e"}, true},
      {"((h,i),(((a,b),(c,d)),e),(f,g));", {"a", "b", "c", "d", "e"}, true},
      {"((h,i),(((a,b),(c,d)),e),(f,g));", {"h", "i", "e"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree + (" " + testing::PrintToString(c.names)));
    const PhyloTreePtr tree = parseTree(c.tree);
    EXPECT_EQ(areMonophyleticUnrooted(*tree, c.names), c.expected);
  }
}

TEST(AreMonophyleticUnrooted, FewerThanTwoNamesAreTrueAndLeaveTheTreeAlone) {
  const PhyloTreePtr tree = parseTree("((a,b),c,d);");
  EXPECT_TRUE(areMonophyleticUnrooted(*tree, {}));
  EXPECT_TRUE(areMonophyleticUnrooted(*tree, {"a"}));
  // Not even looked up: nothing is computed for a single name.
  EXPECT_TRUE(areMonophyleticUnrooted(*tree, {"zz"}));
  EXPECT_TRUE(innerNames(*tree).empty());
}

TEST(AreMonophyleticUnrooted, NamesTheJoiningNodesOfTheGivenTree) {
  // Ids in post-order: a0 b1 X2 c3 d4 R5.
  const PhyloTreePtr tree = parseTree("((a,b),c,d);");
  EXPECT_TRUE(areMonophyleticUnrooted(*tree, {"a", "b", "c"}));
  EXPECT_EQ(innerNames(*tree), (Names{"2", "5"}));
  EXPECT_THROW(areMonophyleticUnrooted(*tree, {"a", "zz"}), bpp::Exception);
}

TEST(AreMonophyleticUnrooted, TrueExactlyForTheSidesOfABranchOnRandomBinaryTrees) {
  std::mt19937 rng(3117);
  for (int round = 0; round < 40; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    const Names species = tarnvel_test::speciesNames(4 + rng() % 14);
    const PhyloTreePtr tree = tarnvel_test::randomTree(species, options, rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    // Every side of every branch, then random sets, all short of the whole tree.
    std::vector<Names> sets;
    for (const bpp::Node* node : tree->getNodes())
      if (node->hasFather()) {
        sets.push_back(bpp::TreeTemplateTools::getLeavesNames(*node));
        Names above;
        for (const std::string& name : species)
          if (std::find(sets.back().begin(), sets.back().end(), name) == sets.back().end())
            above.push_back(name);
        sets.push_back(above);
      }
    for (int draw = 0; draw < 30; ++draw) {
      sets.push_back(drawNames(species, 2 + rng() % (species.size() - 2), rng));
    }
    for (Names& names : sets) {
      if (names.size() < 2 || names.size() == species.size())
        continue;
      std::shuffle(names.begin(), names.end(), rng);
      PhyloTreePtr copy(tree->clone());
      ASSERT_EQ(areMonophyleticUnrooted(*copy, names), isSideOfABranch(*tree, names))
          << testing::PrintToString(names);
    }
  }
}

TEST(AreMonophyleticUnrooted, RunsToItsEndOnRandomMultifurcatingTrees) {
  // Several entries hanging on one node meet in one pass: every set, the
  // whole tree included, is answered without failing.
  std::mt19937 rng(4119);
  for (int round = 0; round < 40; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.multifurcation = 0.4;
    const Names species = tarnvel_test::speciesNames(3 + rng() % 15);
    const PhyloTreePtr tree = tarnvel_test::randomTree(species, options, rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    for (int draw = 0; draw < 20; ++draw) {
      const Names names = drawNames(species, 2 + rng() % (species.size() - 1), rng);
      PhyloTreePtr copy(tree->clone());
      ASSERT_NO_THROW(areMonophyleticUnrooted(*copy, names)) << testing::PrintToString(names);
      std::vector<bpp::Node*> region = leafNodes(*copy, names);
      ASSERT_NO_THROW(findRegionalMonophyly(*copy, region, false));
    }
  }
}

// ---- Regional search ------------------------------------------------------------

TEST(FindRegionalMonophyly, AJoinedGroupStaysReachableThroughItsJoiningNode) {
  // Ids in post-order: h0 i1 V2 a3 b4 X5 c6 d7 Y8 Z9 e10 U11 f12 g13 W14 R15.
  // Passes: {h,i} 0, {a,b} 1, {c,d} 2; X and Y joined at Z into 1; e joins
  // the entry of Z; then the entries of V and U meet at R.
  const PhyloTreePtr tree = parseTree("((h,i),(((a,b),(c,d)),e),(f,g));");
  const std::vector<bpp::Node*> region = leafNodes(*tree, {"h", "i", "a", "b", "c", "d", "e"});
  const MonoGroups groups = findRegionalMonophyly(*tree, region, false);
  EXPECT_EQ(groups, (MonoGroups{{0, {"h", "i", "a", "b", "c", "d", "e"}}}));
  EXPECT_EQ(innerNames(*tree), (Names{"2", "5", "8", "9", "11", "15"}));
  EXPECT_EQ(region.size(), 7u) << "the caller's region is a copy";
}

TEST(FindRegionalMonophyly, TheRootedCheckPassesOverLeafPairsThatAreNoClade) {
  // Unrooted, a, b and c all hang on one node; rooted, only a and b are a clade.
  struct Case {
    bool rootedCheck;
    const char* out;
    std::vector<Names> groups;
  };
  const Case cases[] = {
      {true, "Region mono 0 : a b\nNoeud c seul dans la region. \n", {{"a", "b"}}},
      {false, "Region mono 0 : a b c\n", {{"a", "b", "c"}}},
  };
  for (const Case& c : cases) {
    const PhyloTreePtr tree = parseTree("((a,b),c);");
    tarnvel_test::CoutCapture capture;
    const std::vector<Names> groups =
        findRegionalMonophyly_old(*tree, leafNodes(*tree, {"a", "b", "c"}), c.rootedCheck);
    EXPECT_EQ(capture.text(), c.out);
    EXPECT_EQ(groups, c.groups);
  }
}

TEST(FindRegionalMonophyly, PrintsGroupsInNumberOrderThenTheNodesLeftAlone) {
  // The pairs of (g,h) and ((d,e),f) stay apart: i lies between them.
  const PhyloTreePtr tree = parseTree("(((a,b),c),((d,e),f),((g,h),i));");
  tarnvel_test::CoutCapture capture;
  const std::vector<Names> groups = findRegionalMonophyly_old(
      *tree, leafNodes(*tree, {"g", "d", "a", "e", "b", "h", "f"}), false);
  EXPECT_EQ(capture.text(),
            "Region mono 0 : g h\n"
            "Region mono 1 : d e f\n"
            "Region mono 2 : a b\n");
  EXPECT_EQ(groups, (std::vector<Names>{{"g", "h"}, {"d", "e", "f"}, {"a", "b"}}));

  const PhyloTreePtr other = parseTree("((a,b),(c,d),e);");
  tarnvel_test::CoutCapture second;
  findRegionalMonophyly_old(*other, leafNodes(*other, {"a", "c", "e"}), false);
  EXPECT_EQ(second.text(),
            "Noeud a seul dans la region. \n"
            "Noeud c seul dans la region. \n"
            "Noeud e seul dans la region. \n");
}

TEST(FindRegionalMonophyly, ANamelessNodeFailsInTheLibrary) {
  const PhyloTreePtr tree = parseTree("((a,b),c,d);");
  std::vector<bpp::Node*> region = leafNodes(*tree, {"a", "b"});
  region.push_back(tree->getNode("a")->getFather());
  EXPECT_THROW(findRegionalMonophyly(*tree, region, false), bpp::Exception);
}

// ---- One pass and the matrix merges ----------------------------------------------

TEST(FindMonoGroups, RecordsThePairAndNumbersANewGroupAboveEveryNumberInUse) {
  // Groups 0 and 2 left from an earlier search, 1 joined into 0 there: the
  // count of groups (2) is taken, the new group must not land in it.
  const PhyloTreePtr tree = parseTree("((a,b),c,d);");
  const auto matrix = getSubDistanceMatrix({"c", "a", "b"}, *getNodalDistanceMatrix(*tree));
  std::vector<bpp::Node*> region = leafNodes(*tree, {"a", "b", "c"});
  std::vector<int> firsts, seconds, joiningIds;
  MonoGroups groups = {{0, {"x", "y", "z"}}, {2, {"u", "v"}}};
  NodeGroups nodeGroups = {{100, 0}, {101, 0}, {102, 2}};
  findMonoGroups(region, *tree, *matrix, firsts, seconds, joiningIds, groups, nodeGroups, false);
  EXPECT_EQ(firsts, std::vector<int>{1});
  EXPECT_EQ(seconds, std::vector<int>{2});
  EXPECT_EQ(joiningIds, std::vector<int>{2});
  EXPECT_EQ(groups, (MonoGroups{{0, {"x", "y", "z"}}, {2, {"u", "v"}}, {3, {"a", "b"}}}));
  EXPECT_EQ(nodeGroups.at(2), 3);
  EXPECT_EQ(tree->getNode(2)->getName(), "2");
  EXPECT_EQ(region, leafNodes(*tree, {"c"}));
}

TEST(FindMonoGroups, JoiningTwoInnerEntriesMapsTheJoiningNodeAndEveryNodeOfTheAbsorbedGroup) {
  // Ids: a0 b1 X2 c3 d4 Y5 Z6 e7 f8 R9. Entries X and Y, named by an earlier pass.
  const PhyloTreePtr tree = parseTree("(((a,b),(c,d)),e,f);");
  tree->getNode(2)->setName("2");
  tree->getNode(5)->setName("5");
  bpp::DistanceMatrix matrix(Names{"2", "5"});
  matrix(0, 1) = matrix(1, 0) = 1;
  std::vector<bpp::Node*> region;
  std::vector<int> firsts, seconds, joiningIds;
  MonoGroups groups = {{0, {"a", "b"}}, {1, {"c", "d"}}};
  NodeGroups nodeGroups = {{2, 0}, {5, 1}};
  findMonoGroups(region, *tree, matrix, firsts, seconds, joiningIds, groups, nodeGroups, false);
  EXPECT_EQ(groups, (MonoGroups{{0, {"a", "b", "c", "d"}}}));
  EXPECT_EQ(nodeGroups, (NodeGroups{{2, 0}, {5, 0}, {6, 0}}));
  EXPECT_EQ(joiningIds, std::vector<int>{6});
}

TEST(ReduceMonoGroupMatrix, MergesTwoEntriesIntoTheFirstNamedByTheNode) {
  struct Case {
    int first;
    int second;
    const char* reduced;
  };
  // a-b sisters; c and d farther away.
  const Case cases[] = {
      {0, 1, "7 c d | 0 1 2; 1 0 3; 2 3 0"},
      {1, 0, "7 c d | 0 1 2; 1 0 3; 2 3 0"},
      {2, 3, "a b 7 | 0 1 1; 1 0 1; 1 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reduced);
    bpp::DistanceMatrix matrix(Names{"a", "b", "c", "d"});
    const double distances[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 2, 0, 3}, {3, 3, 3, 0}};
    for (size_t i = 0; i < 4; ++i)
      for (size_t j = 0; j < 4; ++j)
        matrix(i, j) = distances[i][j] + (i == j ? 0 : 0.5);
    reduceMonoGroupMatrix(matrix, c.first, c.second, 7);
    EXPECT_EQ(describe(matrix), c.reduced);
  }
  bpp::DistanceMatrix matrix(Names{"a", "b"});
  EXPECT_THROW(reduceMonoGroupMatrix(matrix, 1, 1, 7), bpp::Exception);
  EXPECT_THROW(reduceMonoGroupMatrix(matrix, 0, 2, 7), bpp::Exception);
  EXPECT_THROW(reduceMonoGroupMatrix(matrix, -1, 0, 7), bpp::Exception);
}

TEST(ReduceMonoGroupsMatrix, FollowsEachEntryToItsPlaceAfterEarlierMerges) {
  struct Case {
    const char* tree;
    Names names;
    std::vector<int> firsts, seconds, joiningIds;
    const char* reduced;
  };
  const Case cases[] = {
      // Two pairs: the second one's indices move down past the dropped entry.
      {"((a,b),(c,d),(e,f));",
       {"a", "b", "c", "d", "e"},
       {0, 2},
       {1, 3},
       {2, 5},
       "2 5 e | 0 1 2; 1 0 2; 2 2 0"},
      // Three leaves around one node: one entry is left.
      {"(a,b,c);", {"a", "b", "c"}, {0, 0, 1}, {1, 2, 2}, {3, 3, 3}, "3 | 0"},
      // The sons of a polytomy merge once: their node stays at distance 1 from d.
      {"((a,b,c),d,e);", {"a", "b", "c", "d"}, {0, 0, 1}, {1, 2, 2}, {3, 3, 3}, "3 d | 0 1; 1 0"},
      // A merged entry met later through a second pair, listed second.
      {"((a,b,c),d,e);", {"c", "a", "b", "d"}, {1, 0}, {2, 1}, {3, 3}, "3 d | 0 1; 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    const PhyloTreePtr tree = parseTree(c.tree);
    const auto matrix = getSubDistanceMatrix(c.names, *getNodalDistanceMatrix(*tree));
    reduceMonoGroupsMatrix(*matrix, c.firsts, c.seconds, c.joiningIds);
    EXPECT_EQ(describe(*matrix), c.reduced);
  }
  bpp::DistanceMatrix matrix(Names{"a", "b"});
  EXPECT_THROW(reduceMonoGroupsMatrix(matrix, {0}, {2}, {5}), bpp::Exception);
  EXPECT_THROW(reduceMonoGroupsMatrix(matrix, {0}, {1}, {}), bpp::Exception);
}

// ---- Every rooting ----------------------------------------------------------------

TEST(GetAllRootedTrees, RootsOnEveryNodeButTheRootAndWritesEachTreeWithItsIds) {
  struct Case {
    const char* tree;
    const char* out;
    size_t trees;
  };
  const Case cases[] = {
      {"((a,b),c,d);", "c'est la root\n", 5},
      {"((a,b),(c,d));", "try to unroot the rooted tree...\narbre deracine ! \nc'est la root\n", 5},
      {"(a,b);", "try to unroot the rooted tree...\narbre non deracine...\nc'est la root\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    tarnvel_test::TempDir dir;
    const std::string file = (dir.path() / "rooted.trees").string();
    const PhyloTreePtr tree = parseTree(c.tree);
    const std::string before = tarnvel_test::toNewick(*tree);
    tarnvel_test::CoutCapture capture;
    const std::vector<PhyloTreePtr> rootings = getAllRootedTrees(*tree, file);
    EXPECT_EQ(capture.text(), c.out);
    ASSERT_EQ(rootings.size(), c.trees);
    std::string written;
    for (const PhyloTreePtr& rooted : rootings) {
      EXPECT_TRUE(rooted->isRooted());
      EXPECT_EQ(rooted->getNumberOfLeaves(), tree->getNumberOfLeaves());
      written += bpp::TreeTools::treeToParenthesis(*rooted, true);
    }
    EXPECT_EQ(tarnvel_test::readFile(file), written);
    EXPECT_EQ(tarnvel_test::toNewick(*tree), before) << "the given tree changed";
  }
}

TEST(GetAllRootedTrees, EachTreeHasItsNodeAsOutgroupAndAnEmptyNameWritesNothing) {
  // Ids: a0 b1 X2 c3 d4 R5; X2 as outgroup puts a and b on one side.
  const PhyloTreePtr tree = parseTree("((a,b),c,d);");
  tarnvel_test::CoutCapture capture;
  const std::vector<PhyloTreePtr> rootings = getAllRootedTrees(*tree, "");
  ASSERT_EQ(rootings.size(), 5u);
  for (int id = 0; id < 5; ++id) {
    const bpp::Node* root = rootings[static_cast<size_t>(id)]->getRootNode();
    EXPECT_TRUE(root->getSon(0)->getId() == id || root->getSon(1)->getId() == id) << id;
  }
  EXPECT_EQ(bpp::TreeTools::treeToParenthesis(*rootings[2], true), "((c_3,d_4)5,(a_0,b_1)2);\n");
}

TEST(GetAllRootedTrees, AFileThatCannotBeWrittenEndsTheRun) {
  tarnvel_test::TempDir dir;
  const std::string file = (dir.path() / "no" / "such" / "folder.trees").string();
  const PhyloTreePtr tree = parseTree("((a,b),c,d);");
  tarnvel_test::CoutCapture capture;
  EXPECT_EQ(runFailureText([&] { getAllRootedTrees(*tree, file); }),
            "Error: could not write the file \"" + file + "\".");
}

}  // namespace
