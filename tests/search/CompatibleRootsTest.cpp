/*
 * Checks getCompatibleRoots and hasGhostSisterGroup on a fixed five-species tree and on random
 * trees. Each test builds RootSides from a parsed tree with rootSidesOf. It then reads the
 * RootVerdict map: key true holds the roots kept and key false the rest, each in the order the
 * roots were given. Every verdict is also compared with tarnvel_test::literalCompatibleRoots, run
 * on the plain side lists of the same RootSides, so the fast check must match the literal one on
 * each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/PhyloUtilities.h"
#include "search/LiteralChecks.h"
#include "search/SearchTestHelpers.h"
#include "search/check_candidate.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using Roots = std::vector<unsigned int>;
using Names = std::vector<std::string>;
using tarnvel_test::parseTree;
using tarnvel_test::rootRange;
using tarnvel_test::rootSidesOf;

// Root numbers of ((a,(b,c)),(d,e)): a 0, b 1, c 2, (b,c) 3, the root split
// {d,e} | {a,b,c} 4, d 5, e 6.
const char* const FIVE = "((a:1,(b:1,c:1):1):1,(d:1,e:1):1);";

// In each case, species in neither group nor excluded count as removed earlier. For group {a, c}
// with excluded {d, e}, the smallest side holding a and c is {a, b, c}; roots 0 to 3 each put a
// and c on different sides, so only 4, 5 and 6 are kept.
TEST(GetCompatibleRoots, FindsTheSisterAndKeepsTheRootsHoldingGroupAndSister) {
  const RootSides sides = rootSidesOf(*parseTree(FIVE));
  // One bipartition per branch, numbered as in the comment on FIVE.
  ASSERT_EQ(sides.getNumberOfBipartitions(), 7u);
  struct Case {
    const char* what;
    Names group;
    Names excluded;
    Roots roots;
    Roots compatible;
    Roots others;
  };
  const std::vector<Case> cases = {
      {"one species: its own branch ends the search, every root passes", {"a"}, {"c", "d", "e"},
       rootRange(7), rootRange(7), {}},
      {"b removed earlier is the sister of a and c: rooting on b splits them", {"a", "c"},
       {"d", "e"}, rootRange(7), {4, 5, 6}, {0, 1, 2, 3}},
      {"the group is a side: no sister", {"b", "c"}, {"a", "d", "e"}, rootRange(7),
       {0, 3, 4, 5, 6}, {1, 2}},
      {"no side without excluded species: no sister", {"a", "d"}, {"b", "c", "e"}, rootRange(7),
       {1, 2, 3, 6}, {0, 4, 5}},
      {"the list's order is kept", {"b", "c"}, {"a", "d", "e"}, {6, 1, 0, 3}, {6, 0, 3}, {1}},
      {"an empty root list", {"a", "c"}, {"d", "e"}, {}, {}, {}},
      {"a name of no species: no side holds the group", {"a", "z"}, {"b"}, {0, 4}, {}, {0, 4}},
      {"a single unknown name still makes one species", {"z"}, {}, {3, 1}, {3, 1}, {}},
      {"a repeated name counts for the size, as containsAll counts it", {"b", "b"},
       {"a", "d", "e"}, rootRange(7), {0, 2, 3, 4, 5, 6}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RootVerdict verdict = getCompatibleRoots(sides, c.roots, c.group, c.excluded);
    // Both keys are present even when a list is empty, as the empty-root-list case shows.
    ASSERT_EQ(verdict.size(), 2u);
    EXPECT_EQ(verdict.at(true), c.compatible);
    EXPECT_EQ(verdict.at(false), c.others);
    // The literal version works on side lists rather than RootSides and must give the identical
    // map.
    EXPECT_EQ(tarnvel_test::literalCompatibleRoots(tarnvel_test::rootSideLists(sides), c.roots,
                                                   c.group, c.excluded),
              verdict);
  }
}

// Same group and exclusion as the {a, c} case above, given as bitsets; toBits must succeed for
// these known names.
TEST(GetCompatibleRoots, TakesTheGroupAsBitsToo) {
  const RootSides sides = rootSidesOf(*parseTree(FIVE));
  SpeciesBitset group;
  SpeciesBitset excluded;
  ASSERT_TRUE(sides.toBits({"a", "c"}, group));
  ASSERT_TRUE(sides.toBits({"d", "e"}, excluded));
  const RootVerdict verdict = getCompatibleRoots(sides, rootRange(7), group, excluded);
  EXPECT_EQ(verdict.at(true), (Roots{4, 5, 6}));
  EXPECT_EQ(verdict.at(false), (Roots{0, 1, 2, 3}));
}

TEST(GetCompatibleRoots, GivesTheLiteralVerdictOnRandomTrees) {
  std::mt19937 rng(303);
  tarnvel_test::RandomTreeOptions options;
  for (int round = 0; round < 400; ++round) {
    // The first three rounds use 150 species, the rest 2 to 51.
    const size_t n = round < 3 ? 150 : 2 + rng() % 50;
    options.rooted = rng() % 2 == 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    const Names names = tarnvel_test::speciesNames(n);
    const PhyloTreePtr tree = tarnvel_test::randomTree(names, options, rng);
    const RootSides sides = rootSidesOf(*tree);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));

    // Species removed by earlier transfers, then a group among the others:
    // most often a side of the tree without the removed species.
    Names current;
    // Each species stays with odds 3 in 4. current keeps the order of names, which binary_search
    // and set_difference below take as sorted.
    for (const std::string& name : names)
      if (rng() % 4 != 0)
        current.push_back(name);
    // current is never left empty.
    if (current.empty())
      current.push_back(names[0]);
    Names group;
    // Two rounds in three take the group from a random side of a random bipartition, limited to
    // current; otherwise it is a random subset of current. The group may come out empty.
    if (rng() % 3 != 0 && sides.getNumberOfBipartitions() > 0) {
      const Names side = sides.getSides(rng() % sides.getNumberOfBipartitions())[rng() % 2];
      for (const std::string& name : side)
        if (std::binary_search(current.begin(), current.end(), name))
          group.push_back(name);
    } else {
      for (const std::string& name : current)
        if (rng() % 3 == 0)
          group.push_back(name);
    }
    Names excluded;
    // excluded is every current species outside the group.
    std::set_difference(current.begin(), current.end(), group.begin(), group.end(),
                        std::back_inserter(excluded));
    // Each root is kept with odds 2 in 3, then shuffled so the kept order is tested as well.
    Roots roots;
    for (unsigned int i = 0; i < sides.getNumberOfBipartitions(); ++i)
      if (rng() % 3 != 0)
        roots.push_back(i);
    std::shuffle(roots.begin(), roots.end(), rng);

    ASSERT_EQ(getCompatibleRoots(sides, roots, group, excluded),
              tarnvel_test::literalCompatibleRoots(tarnvel_test::rootSideLists(sides), roots,
                                                   group, excluded))
        << "round " << round;
  }
}

TEST(HasGhostSisterGroup, TellsWhetherTheSmallestSideHoldsMoreThanTheGroup) {
  const RootSides sides = rootSidesOf(*parseTree(FIVE));
  // The smallest side holding a and c is {a, b, c}, one species more than the group.
  EXPECT_TRUE(hasGhostSisterGroup(sides, {"a", "c"}));  // {a, b, c}
  // {b, c} is itself a side, so nothing extra.
  EXPECT_FALSE(hasGhostSisterGroup(sides, {"b", "c"}));
  EXPECT_FALSE(hasGhostSisterGroup(sides, {"a"}));
  // Nothing is excluded here, so the side {a, d, e} across the (b,c) branch is the smallest
  // holding both.
  EXPECT_TRUE(hasGhostSisterGroup(sides, {"a", "d"}));  // no exclusion: {a, d, e}
  // A RootSides with no bipartitions gives false.
  EXPECT_FALSE(hasGhostSisterGroup(RootSides(), {"a"}));
}

}  // namespace
