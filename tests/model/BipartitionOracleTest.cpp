// The hashed split tables against the literal procedures on random trees:
// the bipartition list of a tree, the pairing of identical bipartitions of two
// trees and the lookup of a species group must come out exactly the same.
#include <Bpp/Phyl/BipartitionList.h>
#include <Bpp/Phyl/BipartitionTools.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/CommonBipart.h"
#include "model/MyBipart.h"
#include "model/PhyloUtilities.h"
#include "model/SplitTable.h"
#include "support/LiteralBipartitions.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::RandomTreeOptions;

// The rng() calls are made in a fixed order, so the seed alone fixes every tree. Reordering them
// changes the trees drawn. Supports are always present; about one tree in four is multifurcating
// and one in six has single-son nodes.
RandomTreeOptions drawOptions(std::mt19937& rng) {
  RandomTreeOptions options;
  options.rooted = rng() % 2 == 0;
  options.supports = true;
  options.multifurcation = rng() % 4 == 0 ? 0.3 : 0.0;
  options.singleSonNodes = rng() % 6 == 0 ? 0.1 : 0.0;
  return options;
}

// About one draw in eight is a caterpillar tree, giving deep, unbalanced shapes.
PhyloTreePtr drawTree(const std::vector<std::string>& names, const RandomTreeOptions& options,
                      std::mt19937& rng) {
  if (rng() % 8 == 0)
    return tarnvel_test::caterpillarTree(names, options, rng);
  return tarnvel_test::randomTree(names, options, rng);
}

TEST(ComputeTreeSplits, ListsTheBipartitionsExactlyAsBioppDoes) {
  std::mt19937 rng(101);
  for (int round = 0; round < 300; ++round) {
    // The first five rounds use 100, 125, 150, 175 and 200 species. Later rounds use 2 to 41.
    const size_t n = round < 5 ? 100 + 25 * round : 2 + rng() % 40;
    const PhyloTreePtr tree = drawTree(tarnvel_test::speciesNames(n), drawOptions(rng), rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));

    std::vector<int> expectedIds;
    // Bio++ fills expectedIds with the id of the node under each bipartition, in list order.
    // computeTreeSplits must reproduce this as nodeIds.
    const bpp::BipartitionList expected(*tree, true, &expectedIds);
    const TreeSplits splits = computeTreeSplits(*tree);
    // Turning the table back into a Bio++ list must give the same names, count and bits, in sorted
    // order.
    const bpp::BipartitionList built = toBipartitionList(splits.table);

    ASSERT_EQ(built.getElementNames(), expected.getElementNames());
    ASSERT_EQ(built.getNumberOfBipartitions(), expected.getNumberOfBipartitions());
    EXPECT_TRUE(built.isSorted());
    EXPECT_EQ(splits.nodeIds, expectedIds);
    // A SplitTable read from the Bio++ list must give the same side 0 as the table computed from
    // the tree.
    const SplitTable read(expected);
    const TreeBranches branches(*tree);
    ASSERT_EQ(branches.getElementNames(), splits.table.getElementNames());
    ASSERT_EQ(branches.getNumberOfBipartitions(), splits.table.getNumberOfBipartitions());
    // In these single-name trees, TreeBranches counts as plain exactly when no node has one son.
    bool singleSon = false;
    for (const bpp::Node* node : tree->getNodes())
      singleSon = singleSon || node->getNumberOfSons() == 1;
    EXPECT_EQ(branches.isPlain(), !singleSon);
    SpeciesBitset side0;
    for (size_t i = 0; i < expected.getNumberOfBipartitions(); ++i) {
      EXPECT_EQ(branches.getNode(i), splits.nodes[i]) << "bipartition " << i;
      branches.fillSide0(i, side0);
      EXPECT_TRUE(side0 == splits.table.getSide0(i)) << "bipartition " << i;
      EXPECT_EQ(branches.side0Names(i), splits.table.getSides(i)[0]) << "bipartition " << i;
      EXPECT_EQ(splits.nodes[i]->getId(), expectedIds[i]);
      EXPECT_TRUE(read.getSide0(i) == splits.table.getSide0(i)) << "bipartition " << i;
      // Each bipartition is compared bit by bit over all n species positions.
      for (size_t p = 0; p < n; ++p)
        ASSERT_EQ(bpp::BipartitionTools::testBit(built.getBitBipartitionList()[i], int(p)),
                  bpp::BipartitionTools::testBit(expected.getBitBipartitionList()[i], int(p)))
            << "bipartition " << i << ", name " << p;
    }
  }
}

// Repeated leaf names: every leaf of a name sets that name's first position,
// as computeTreeSplits sets it.
TEST(TreeBranches, SidesOfTreesWithRepeatedNames) {
  for (const char* newick : {"((A:1,B:1)70:1,(A:1,C:1)80:1);", "(A,(A,(B,B)),(C,D,A));",
                             "((A,A),(A,A));", "(((B,A),C),(A,(D,E)),A);"}) {
    SCOPED_TRACE(newick);
    const PhyloTreePtr tree = tarnvel_test::parseTree(newick);
    const TreeSplits splits = computeTreeSplits(*tree);
    const TreeBranches branches(*tree);
    // Repeated names alone make these trees not plain, even without any single-son node.
    EXPECT_FALSE(branches.isPlain());
    ASSERT_EQ(branches.getElementNames(), splits.table.getElementNames());
    ASSERT_EQ(branches.getNumberOfBipartitions(), splits.table.getNumberOfBipartitions());
    SpeciesBitset side0;
    for (size_t i = 0; i < branches.getNumberOfBipartitions(); ++i) {
      EXPECT_EQ(branches.getNode(i), splits.nodes[i]);
      branches.fillSide0(i, side0);
      EXPECT_TRUE(side0 == splits.table.getSide0(i)) << "bipartition " << i;
      EXPECT_EQ(branches.side0Names(i), splits.table.getSides(i)[0]) << "bipartition " << i;
    }
  }
  // "((A,B));" has a root with a single son. Both constructions must refuse it with the same text.
  EXPECT_EQ(
      tarnvel_test::runFailureText([] { TreeBranches(*tarnvel_test::parseTree("((A,B));")); }),
      tarnvel_test::runFailureText(
          [] { computeTreeSplits(*tarnvel_test::parseTree("((A,B));")); }));
}

TEST(PairIdenticalSplits, GivesTheLiteralPairingOnRandomTreePairs) {
  std::mt19937 rng(202);
  for (int round = 0; round < 300; ++round) {
    // Round 0 uses 200 species and rounds 1 and 2 use 120 and 150. The other rounds use 4 to 40.
    const size_t n = round == 0 ? 200 : round < 3 ? 90 + 30 * round : 4 + rng() % 37;
    const std::vector<std::string> names = tarnvel_test::speciesNames(n);
    const unsigned int kind = rng() % 4;
    RandomTreeOptions options1 = drawOptions(rng);
    RandomTreeOptions options2 = drawOptions(rng);
    if (kind != 0)
      options1.singleSonNodes = 0;  // re-rooting and moves expect no single-son node
    const PhyloTreePtr tree1 = drawTree(names, options1, rng);
    PhyloTreePtr tree2;
    switch (kind) {
      case 0:  // an unrelated topology
        tree2 = drawTree(names, options2, rng);
        break;
      case 1:  // the same unrooted topology, rooted elsewhere
        // Re-rooting at a leaf keeps the unrooted splits, so every split should find its partner.
        tree2 = bppReRoot(*tree1, names[rng() % n]);
        break;
      default:  // a few moves away: shared and conflicting splits
        // Between zero and three prune-and-regraft moves, so a zero-move pair repeats the topology
        // with new options.
        tree2 = tarnvel_test::pruneAndRegraft(*tree1, rng() % 4, options2, rng);
    }
    SCOPED_TRACE(tarnvel_test::toNewick(*tree1) + tarnvel_test::toNewick(*tree2));

    const bpp::BipartitionList list1(*tree1, true);
    const bpp::BipartitionList list2(*tree2, true);
    const std::map<unsigned int, unsigned int> expected =
        tarnvel_test::literalCommonBiparts(list1, list2);
    // Both the CommonBipart constructor and pairIdenticalSplits on tables must give the pairing of
    // the literal scan.
    EXPECT_EQ(CommonBipart(*tree1, *tree2, "ref", "gene").getCommonBiparts(), expected);
    EXPECT_EQ(pairIdenticalSplits(SplitTable(list1), SplitTable(list2)), expected);
  }
}

TEST(PairIdenticalSplits, TakesEveryRepeatedMatchAndKeepsTheLastAsPartner) {
  // Single-son nodes repeat a split: the first tree-1 bipartition takes every
  // copy in tree 2, so later tree-1 copies find none left.
  const std::vector<std::string> names{"a", "b", "c", "d", "e"};
  auto bits = [](std::vector<int> flags) {
    SpeciesBitset side(flags.size());
    for (size_t p = 0; p < flags.size(); ++p)
      if (flags[p] != 0)
        side.set(p);
    return side;
  };
  // First-tree row 1, {c, d, e}, is the complement of row 0, {a, b}, so both rows are the same
  // bipartition.
  const SplitTable first(names,
                         {bits({1, 1, 0, 0, 0}), bits({0, 0, 1, 1, 1}), bits({0, 0, 0, 0, 1})});
  const SplitTable second(names,
                          {bits({1, 0, 0, 0, 0}), bits({1, 1, 0, 0, 0}), bits({0, 0, 0, 0, 1}),
                           bits({1, 1, 0, 0, 0}), bits({0, 0, 1, 1, 1})});
  // Row 0, {a, b}, matches second rows 1, 3 and 4 (row 4 through its complement) and keeps the
  // last, 4. Row 1 finds nothing left, and row 2, {e}, matches row 2. That makes 3 + 1 = 4 matches
  // taken.
  unsigned int taken = 0;
  const std::map<unsigned int, unsigned int> expected{{0, 4}, {2, 2}};
  EXPECT_EQ(pairIdenticalSplits(first, second, &taken), expected);
  EXPECT_EQ(taken, 4u);
  const bpp::BipartitionList list1 = toBipartitionList(first);
  const bpp::BipartitionList list2 = toBipartitionList(second);
  EXPECT_EQ(tarnvel_test::literalCommonBiparts(list1, list2), expected);
}

TEST(PairIdenticalSplits, RefusesListsOverDifferentSpeciesAsBioppDoes) {
  std::mt19937 rng(303);
  // The two trees differ in one species, d against e.
  const PhyloTreePtr tree1 = tarnvel_test::randomTree({"a", "b", "c", "d"}, {}, rng);
  const PhyloTreePtr tree2 = tarnvel_test::randomTree({"a", "b", "c", "e"}, {}, rng);
  const bpp::BipartitionList list1(*tree1, true);
  const bpp::BipartitionList list2(*tree2, true);
  EXPECT_THROW(tarnvel_test::literalCommonBiparts(list1, list2), bpp::Exception);
  EXPECT_EQ(tarnvel_test::exceptionText([&] { CommonBipart(*tree1, *tree2, "ref", "gene"); }),
            "Distinct bipartition element sets");
  // Nothing to compare: no refusal, as in the literal scan.
  const bpp::BipartitionList empty{std::vector<std::string>(), std::vector<int*>()};
  EXPECT_TRUE(pairIdenticalSplits(SplitTable(list1), SplitTable(empty)).empty());
}

TEST(WhichBipart, FindsTheSameIndexAsTheLiteralScan) {
  std::mt19937 rng(404);
  for (int round = 0; round < 150; ++round) {
    const size_t n = 2 + rng() % 30;
    const std::vector<std::string> names = tarnvel_test::speciesNames(n);
    const PhyloTreePtr tree = drawTree(names, drawOptions(rng), rng);
    const PhyloTreePtr other = drawTree(names, drawOptions(rng), rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    const bpp::BipartitionList list(*tree, true);
    const bpp::BipartitionList otherList(*other, true);
    const MyBipart bipart(*tree);

    // The fixed queries are an empty group, an unknown name, and every species.
    std::vector<std::vector<std::string>> queries{{}, {"unknown"}, names};
    for (int q = 0; q < 12; ++q) {
      // Queries alternate between sides of the tree and sides of the other tree, so some are not
      // among the tree's bipartitions.
      const bpp::BipartitionList& from = q % 2 == 0 ? list : otherList;
      std::vector<std::string> side =
          tarnvel_test::literalSides(from, rng() % from.getNumberOfBipartitions())[rng() % 2];
      std::shuffle(side.begin(), side.end(), rng);
      queries.push_back(side);
      if (!side.empty()) {
        // Repeating a name checks that duplicates are handled as the literal scan handles them.
        side.push_back(side.front());  // a name twice
        queries.push_back(side);
      }
      std::vector<std::string> subset;
      for (const std::string& name : names)
        if (rng() % 2 == 0)
          subset.push_back(name);
      queries.push_back(subset);
    }
    for (const std::vector<std::string>& query : queries) {
      const int expected = tarnvel_test::literalWhichBipart(list, query);
      EXPECT_EQ(bipart.whichBipart(query), expected);
      EXPECT_EQ(whichBipart(list, query), expected);
    }
    // For each bipartition, the sides and the outgroup (side 0) must match the literal reading of
    // the list.
    for (unsigned int i = 0; i < list.getNumberOfBipartitions(); ++i) {
      const std::vector<std::vector<std::string>> sides = tarnvel_test::literalSides(list, i);
      EXPECT_EQ(bipart.getBipartSides(i), sides);
      EXPECT_EQ(getBipartSpList(list, i), sides);
      EXPECT_EQ(getAnOutgroupBipart(list, i), sides[0]);
    }
  }
}

}  // namespace
