// The two candidate orders on small trees whose groups, supports and ties are
// worked out by hand, and the placing walk on its own.
#include <Bpp/Phyl/TreeTemplate.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "model/CandidateGroups.h"
#include "model/CommonBipart.h"
#include "model/SplitTable.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using Group = std::vector<std::string>;
using Groups = std::vector<Group>;
using SupportsMap = std::map<Group, std::vector<double>>;

using tarnvel_test::parseTree;
using tarnvel_test::runFailureText;

// Five species. The gene tree's split {a, b} | {c, d, e} (support 90) is the
// only conflict; {a}, {b}, {c} and {d, e} resolve it (without d alone, or e
// alone, the reference tree still lacks {a, b}). Branch-length differences:
// a 0.5, b 0, c 0.25, {d, e} | {a, b, c} 0.5 (the root branch of the
// reference's first son against the gene's), d 0.5, e 0.5.
const char* const FIVE_REF = "((a:1.5,b:1,c:1.25):1.5,(d:1.5,e:1.5):1);";
const char* const FIVE_GENE = "((a:1,b:1)90:1,c:1,(d:1,e:1)80:1);";

// Eight species, every branch 1 long, so that every difference is 0. The
// gene's conflicts, in index order: {d, e} 90, {d, e, g} 90, {f, h} 50,
// {a, f, h} 100, {b, c} 95. Resolving groups: {b} and {c} (the split
// {b, c}: 95), {d} (90 90), {e} (90), {f} (50 100) and {h} (50).
const char* const EIGHT_REF = "(b:1,((d:1,f:1)90:1,c:1)95:1,((e:1,g:1)100:1,(h:1,a:1)90:1)100:1);";
const char* const EIGHT_GENE = "(b:1,c:1,((g:1,(e:1,d:1)90:1)90:1,(a:1,(f:1,h:1)50:1)100:1)95:1);";

// Six species; the gene's conflicts {c, d} -95, {c, d, e} 95 and {a, f} 80
// are all resolved by {c}, and only the first by {d}; {a} and {f} resolve the
// last. The opposite supports cancel, so that {c} (best 95) scores exactly
// what {a} and {f} (best 80) score. Differences: c 0.25, f 0.5, others 0.
const char* const SIX_REF = "(a:1,(b:1,(e:1,d:1)80:1)-95:1,(f:1,c:1)95:1);";
const char* const SIX_GENE = "(a:1,(b:1,(e:1,(d:1,c:1.25)-95:1)95:1)80:1,f:1.5);";

struct TreePair {
  PhyloTreePtr ref;
  PhyloTreePtr gene;
  CommonBipart common;
};

TreePair makePair(const std::string& ref, const std::string& gene) {
  TreePair pair{parseTree(ref), parseTree(gene), CommonBipart()};
  pair.common = CommonBipart(*pair.ref, *pair.gene, "ref", "gene");
  return pair;
}

// The order "gene" by support, with the callers' fixed values.
void orderBP(CommonBipart& common, double thresh, double threshSig, bool sigFirst) {
  common.computeCommonBipartOrderBP("gene", thresh, threshSig, 0, 100, sigFirst, false, 100);
}

// Every side of every bipartition both trees hold, in ascending order.
Groups sortedSides(const CommonBipart& common) {
  Groups sides;
  for (const auto& pair : common.getCommonBiparts())
    for (const Group& side : common.getBipart("ref")->getBipartSides(pair.first))
      sides.push_back(side);
  std::sort(sides.begin(), sides.end());
  return sides;
}

TEST(CandidateOrderBP, EqualScoresGoByLengthDifferenceThenBySpecies) {
  TreePair five = makePair(FIVE_REF, FIVE_GENE);
  orderBP(five.common, 0, 90, true);
  EXPECT_EQ(five.common.getRmGpOrderBP(), (Groups{{"a"}, {"d", "e"}, {"c"}, {"b"}}));
  EXPECT_EQ(five.common.getMapGpBpConflictBipsRm(),
            (SupportsMap{{{"a"}, {90}}, {{"b"}, {90}}, {{"c"}, {90}}, {{"d", "e"}, {90}}}));
  EXPECT_EQ(five.common.getMapBipDiffBrlen("gene", false).at(6), 0.5) << "computed as absolute";

  // The reference tree has no conflict: nothing is placed, the map stays.
  five.common.computeCommonBipartOrderBP("ref", 0, 90, 0, 100, true, false, 100);
  EXPECT_TRUE(five.common.getRmGpOrderBP().empty());
  EXPECT_EQ(five.common.getMapGpBpConflictBipsRm().size(), 4u);
}

TEST(CandidateOrderBP, ScoresSumFifthPowersAndSignificantGroupsComeFirst) {
  // Scores: {d} 2 x 0.9^5 = 1.18098, {f} 0.5^5 + 1 = 1.03125, {b} and {c}
  // 0.95^5 = 0.77378, {e} 0.59049, {h} 0.03125.
  TreePair eight = makePair(EIGHT_REF, EIGHT_GENE);
  const SupportsMap all{{{"b"}, {95}}, {{"c"}, {95}},      {{"d"}, {90, 90}},
                        {{"e"}, {90}}, {{"f"}, {50, 100}}, {{"h"}, {50}}};
  struct Case {
    double thresh;
    double threshSig;
    bool sigFirst;
    Groups order;
  };
  const std::vector<Case> cases{
      {0, 90, false, {{"d"}, {"f"}, {"b"}, {"c"}, {"e"}, {"h"}}},
      {95, 0, false, {{"f"}, {"b"}, {"c"}}},                      // best support at least 95
      {101, 0, false, {}},                                        // above every support
      {0, 95, true, {{"f"}, {"b"}, {"c"}, {"d"}, {"e"}, {"h"}}},  // d, e, h not significant
      {0, 90, true, {{"d"}, {"f"}, {"b"}, {"c"}, {"e"}, {"h"}}},
      {0, 101, true, {{"d"}, {"f"}, {"b"}, {"c"}, {"e"}, {"h"}}},  // none significant
  };
  for (const Case& c : cases) {
    TreePair fresh = makePair(EIGHT_REF, EIGHT_GENE);
    testing::internal::CaptureStdout();
    orderBP(fresh.common, c.thresh, c.threshSig, c.sigFirst);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(fresh.common.getRmGpOrderBP(), c.order)
        << "thresh " << c.thresh << ", threshSig " << c.threshSig << ", sigFirst " << c.sigFirst;
    SupportsMap placed;
    for (const Group& group : c.order)
      placed[group] = all.at(group);
    EXPECT_EQ(fresh.common.getMapGpBpConflictBipsRm(), placed);
  }

  // A second call replaces the order and keeps the entries of the first.
  orderBP(eight.common, 0, 90, false);
  orderBP(eight.common, 95, 90, false);
  EXPECT_EQ(eight.common.getRmGpOrderBP(), (Groups{{"f"}, {"b"}, {"c"}}));
  EXPECT_EQ(eight.common.getMapGpBpConflictBipsRm(), all);

  // Without supports every conflict counts the default: {d} and {f} score 2.
  TreePair noSupports = makePair(EIGHT_REF, EIGHT_GENE);
  noSupports.common.computeCommonBipartOrderBP("gene", 0, 95, 0, 100, true, true, 100);
  EXPECT_EQ(noSupports.common.getRmGpOrderBP(), (Groups{{"d"}, {"f"}, {"b"}, {"c"}, {"e"}, {"h"}}));
  EXPECT_EQ(noSupports.common.getMapGpBpConflictBipsRm().at({"f"}),
            (std::vector<double>{100, 100}));
}

TEST(CandidateOrderBP, ASignificantAndAnOtherGroupWithTheSameScoreCompete) {
  TreePair six = makePair(SIX_REF, SIX_GENE);
  testing::internal::CaptureStdout();
  orderBP(six.common, 0, 90, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CommonBipart::orderBlablaBP : \n"
            "Des TH signif et non significatifs ont un meme score... Cela arrive : 1 fois ! \n");
  // {a}, {c} and {f} all compete for the significant score at the front; {f}
  // has the largest difference. Its placing removes that significant entry,
  // and {c} wins the next round on its difference.
  EXPECT_EQ(six.common.getRmGpOrderBP(), (Groups{{"f"}, {"c"}, {"a"}, {"d"}}));
  EXPECT_EQ(six.common.getMapGpBpConflictBipsRm(),
            (SupportsMap{{{"a"}, {80}}, {{"c"}, {-95, 95, 80}}, {{"d"}, {-95}}, {{"f"}, {80}}}));

  TreePair again = makePair(SIX_REF, SIX_GENE);
  testing::internal::CaptureStdout();
  orderBP(again.common, 90, 90, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "only for significant groups first";
  EXPECT_EQ(again.common.getRmGpOrderBP(), (Groups{{"c"}}));
}

TEST(CandidateOrderBP, RefusesUnknownNamesMissingSupportsAndScoresThatAreNoNumbers) {
  TreePair five = makePair(FIVE_REF, FIVE_GENE);
  EXPECT_EQ(runFailureText([&] {
              five.common.computeCommonBipartOrderBP("x", 0, 90, 0, 100, true, false, 100);
            }),
            "CommonBipart::getDiffBipart. PB: unknown tree name. ");
  EXPECT_FALSE(five.common.areOrderedLg()) << "nothing done before the name is checked";

  TreePair unsupported = makePair(FIVE_REF, "((a:1,b:1):1,c:1,(d:1,e:1)80:1);");
  const std::string missing =
      "MyBipart::getBipartBP. PB : No bp for the bipart defined by the node 2\na b\nc d e";
  EXPECT_EQ(runFailureText([&] { orderBP(unsupported.common, 0, 90, true); }), missing);
  EXPECT_EQ(runFailureText([&] {
              unsupported.common.computeCommonBipartOrderLG("gene", 0, 0, 100, false, 100);
            }),
            missing);
  unsupported.common.computeCommonBipartOrderBP("gene", 0, 90, 0, 100, true, true, 95);
  EXPECT_EQ(unsupported.common.getMapGpBpConflictBipsRm().at({"c"}), std::vector<double>{95});

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> divisors{
      {0, "0"}, {-100, "-100"}, {nan, "nan"}, {inf, "inf"}};
  for (const auto& divisor : divisors)
    EXPECT_EQ(runFailureText([&] {
                five.common.computeCommonBipartOrderBP("gene", 0, 90, 0, divisor.first, true, false,
                                                       100);
              }),
              "CommonBipart::computeCommonBipartOrderBP. PB: the support divisor maxBP must be a "
              "positive finite number, not " +
                  divisor.second + ".");

  // The largest supports Newick can give: their fifth powers overflow, to
  // +inf and -inf, whose sum is no number.
  TreePair huge = makePair(SIX_REF, "(a:1,(b:1,(e:1,(d:1,c:1)1e999:1)-1e999:1)80:1,f:1);");
  EXPECT_EQ(runFailureText([&] { orderBP(huge.common, 0, 90, true); }),
            "CommonBipart::computeCommonBipartOrderBP. PB: the score of the candidate group c is "
            "not a number (supports 1.79769e+308 -1.79769e+308 80).");
  EXPECT_TRUE(huge.common.getRmGpOrderBP().empty());
}

TEST(CandidateOrderLG, PlacesBySummedConflictLengthThenAppendsEveryGroup) {
  // The eight-species gene tree with other lengths: {d} resolves conflicts
  // 0.1 and 0.2 long, {b} and {c} one 0.25 long, {e} one 0.1 long, {f} two
  // 0.05 long and {h} one 0.05 long; the supports favour {b} and {c}.
  TreePair eight = makePair(
      EIGHT_REF, "(b:1,c:1,((g:1,(e:1,d:1)50:0.1)50:0.2,(a:1,(f:1,h:1)50:0.05)50:0.05)100:0.25);");
  orderBP(eight.common, 0, 90, true);
  EXPECT_EQ(eight.common.getRmGpOrderBP().front(), Group{"b"});

  eight.common.computeCommonBipartOrderLG("gene", 0, 0, 100, false, 100);
  Groups expected{{"d"}, {"b"}, {"c"}, {"e"}, {"f"}, {"h"}};
  const Groups sides = sortedSides(eight.common);  // every difference is 0
  expected.insert(expected.end(), sides.begin(), sides.end());
  EXPECT_EQ(eight.common.getRmGpOrderBP(), expected);
  EXPECT_EQ(eight.common.getMapGpBpConflictBipsRm(), (SupportsMap{{{"b"}, {100}},
                                                                  {{"c"}, {100}},
                                                                  {{"d"}, {50, 50}},
                                                                  {{"e"}, {50}},
                                                                  {{"f"}, {50, 50}},
                                                                  {{"h"}, {50}}}));
}

TEST(CandidateOrderLG, TiesGoByDifferenceAndTheMapHoldsOnlyTheLastCall) {
  // Every resolving group scores the one conflict's length, 1.
  TreePair five = makePair(FIVE_REF, FIVE_GENE);
  // Every side of a shared bipartition: differences 0.5, then 0.25, then 0,
  // equal ones in ascending order.
  const Groups byDifference{{"a"},
                            {"a", "b", "c"},
                            {"a", "b", "c", "d"},
                            {"a", "b", "c", "e"},
                            {"b", "c", "d", "e"},
                            {"d"},
                            {"d", "e"},
                            {"e"},
                            {"a", "b", "d", "e"},
                            {"c"},
                            {"a", "c", "d", "e"},
                            {"b"}};
  five.common.computeCommonBipartOrderLG("gene", 0, 0, 100, false, 100);
  Groups expected{{"a"}, {"d", "e"}, {"c"}, {"b"}};
  expected.insert(expected.end(), byDifference.begin(), byDifference.end());
  EXPECT_EQ(five.common.getRmGpOrderBP(), expected);
  EXPECT_EQ(five.common.getMapGpBpConflictBipsRm().size(), 4u);

  // No conflict in the reference tree: only the appended groups, and the
  // entries of the earlier call are gone.
  five.common.computeCommonBipartOrderLG("ref", 0, 0, 100, false, 100);
  EXPECT_EQ(five.common.getRmGpOrderBP(), byDifference);
  EXPECT_TRUE(five.common.getMapGpBpConflictBipsRm().empty());

  EXPECT_EQ(
      runFailureText([&] { five.common.computeCommonBipartOrderLG("x", 0, 0, 100, false, 100); }),
      "CommonBipart::getDiffBipart. PB: unknown tree name. ");
}

TEST(CandidateOrderLG, RefusesLengthsThatAreNoNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PhyloTreePtr ref = parseTree(EIGHT_REF);
  // The conflict {d, e} and then the leaf a get a length that is no number.
  PhyloTreePtr gene = parseTree(EIGHT_GENE);
  gene->getNode(gene->getLeafId("e"))->getFather()->setDistanceToFather(nan);
  const CommonBipart conflictLength(*ref, *gene, "ref", "gene");
  EXPECT_EQ(
      runFailureText([&] {
        CommonBipart(conflictLength).computeCommonBipartOrderLG("gene", 0, 0, 100, false, 100);
      }),
      "CommonBipart::computeCommonBipartOrderLG. PB: the summed branch length of the "
      "candidate group d is not a number (lengths nan 1).");

  gene = parseTree(EIGHT_GENE);
  gene->getNode(gene->getLeafId("a"))->setDistanceToFather(nan);
  CommonBipart sharedLength(*ref, *gene, "ref", "gene");
  EXPECT_EQ(runFailureText(
                [&] { sharedLength.computeCommonBipartOrderLG("gene", 0, 0, 100, false, 100); }),
            "CommonBipart::computeCommonBipartOrderLG. PB: the branch-length difference of the "
            "candidate group a is not a number.");
}

TEST(PlaceGroupsByScore, PlacesTheCandidateWithTheLargestDifference) {
  struct Case {
    const char* what;
    std::vector<ScoredGroup> groups;  // {score, difference, first part}
    double tol;
    std::vector<size_t> order;
  };
  const std::vector<Case> cases{
      {"nothing to place", {}, 0, {}},
      {"equal scores: largest difference, then the first",
       {{1, 0.2, true}, {1, 0.5, true}, {1, 0.5, true}, {2, 0, true}},
       0,
       {3, 1, 2, 0}},
      {"the first part before the second, whatever the scores",
       {{0.5, 0, true}, {0.9, 0, false}, {0.2, 0, true}},
       0,
       {0, 2, 1}},
      // The last first-part score lies below every other: the walk from the
      // smallest score admits them all.
      {"a last first-part score below the rest lets every group compete",
       {{0.5, 0.1, true}, {0.9, 0.3, false}, {1.2, 0.2, false}},
       0,
       {1, 2, 0}},
      // Placing the second-part group of an equal score removes the
      // first-part entry: 0.9 then leads, and only its group competes.
      {"the first entry of a score is the one removed",
       {{0.5, 0.1, true}, {0.5, 0.9, false}, {0.9, 0, false}},
       0,
       {1, 2, 0}},
      {"a tolerance admits the other scores when the smallest is close to the top",
       {{1, 0, true}, {0.95, 1, true}},
       0.1,
       {1, 0}},
      {"and none when the smallest is farther",
       {{1, 0, true}, {0.95, 1, true}, {0.5, 2, true}},
       0.1,
       {0, 1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(placeGroupsByScore(c.groups, c.tol), c.order) << c.what;
}

}  // namespace

namespace {

// What findResolvedConflicts computes, from its definition: group g resolves
// conflict q when it lies inside a side P of q and some side D of a
// bipartition of `other` has P minus g inside D and D inside P. O(K G B n).
std::vector<std::vector<size_t>> literalResolvedConflicts(
    const SplitTable& named, const SplitTable& other, const std::vector<unsigned int>& conflicts,
    const std::vector<SpeciesBitset>& groups) {
  std::vector<std::vector<size_t>> resolved(groups.size());
  for (size_t g = 0; g < groups.size(); ++g)
    for (size_t q = 0; q < conflicts.size(); ++q) {
      const SpeciesBitset& v = named.getSide0(conflicts[q]);
      const SpeciesBitset p = groups[g].isSubsetOf(v) ? v : v.complement();
      if (!groups[g].isSubsetOf(p))
        continue;
      SpeciesBitset rest = p;
      rest -= groups[g];
      bool found = false;
      for (size_t j = 0; j < other.getNumberOfBipartitions() && !found; ++j)
        for (const SpeciesBitset& d : {other.getSide0(j), other.getSide0(j).complement()})
          if (rest.isSubsetOf(d) && d.isSubsetOf(p))
            found = true;
      if (found)
        resolved[g].push_back(q);
    }
  return resolved;
}

// A random set that misses a species and holds one.
SpeciesBitset randomBits(size_t n, std::mt19937& rng) {
  SpeciesBitset bits(n);
  const size_t density = 1 + rng() % 4;
  const size_t held = rng() % n;
  const size_t missed = (held + 1 + rng() % (n - 1)) % n;
  for (size_t i = 0; i < n; ++i)
    if (i == held || (i != missed && rng() % 5 < density))
      bits.set(i);
  return bits;
}

}  // namespace

// The conflicts each group resolves, against their definition: on the splits
// of random tree pairs (whose sides nest, with the groups given as sides of
// the named tree's splits or as plain sets), and with random named sets that
// do not nest (the subset tests).
TEST(FindResolvedConflicts, MatchesItsDefinitionOnRandomTreesAndOnSetsThatDoNotNest) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 120; ++round) {
    const size_t n = 4 + rng() % (round < 60 ? 40 : 70);
    const std::vector<std::string> names = tarnvel_test::speciesNames(n);
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    SplitTable named;
    SplitTable other;
    const PhyloTreePtr first = tarnvel_test::randomTree(names, options, rng);
    const PhyloTreePtr second = tarnvel_test::pruneAndRegraft(*first, 1 + rng() % 4, options, rng);
    named = computeTreeSplits(*first).table;
    other = computeTreeSplits(*second).table;
    if (round % 3 == 2) {
      std::vector<SpeciesBitset> sets;
      for (size_t k = 0; k < n; ++k)
        sets.push_back(randomBits(n, rng));
      named = SplitTable(other.getElementNames(), sets);
    }
    std::vector<unsigned int> conflicts;
    std::vector<unsigned int> splits;
    for (unsigned int k = 0; k < named.getNumberOfBipartitions(); ++k)
      (rng() % 2 == 0 ? conflicts : splits).push_back(k);
    std::vector<SpeciesBitset> groups;
    for (unsigned int k : splits) {
      groups.push_back(named.getSide0(k));
      groups.push_back(named.getSide0(k).complement());
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const auto expected = literalResolvedConflicts(named, other, conflicts, groups);
    EXPECT_EQ(findResolvedConflicts(named, other, conflicts, groups, &splits), expected);
    EXPECT_EQ(findResolvedConflicts(named, other, conflicts, groups), expected);
  }
}
