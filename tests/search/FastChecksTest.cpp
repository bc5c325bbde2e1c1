/*
 * Tests the fast forward checks: isGroupOKToRM deciding whether a group may be removed,
 * areStatAgreeingSubtrees with its CommonBipartCache, ConflictSupports against
 * CommonBipart::hasDiffBipart, and checkRmNSTHConflictZone. The Acceptance and Zone fixtures parse
 * a reference tree and a gene tree. They build their CommonBipart under the names "ref" and "gene"
 * and take the reference's RootSides. They then run one check while traceOf captures its printed
 * trace, and tests read both the answer and the trace. The random-tree tests use fixed seeds and
 * compare each fast result with a tarnvel_test literal version or with the whole CommonBipart
 * comparison.
 */
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/PhyloUtilities.h"
#include "search/LiteralChecks.h"
#include "search/SearchTestHelpers.h"
#include "search/check_candidate_fastFWD.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using Names = std::vector<std::string>;
using Roots = std::vector<unsigned int>;
using tarnvel_test::parseTree;
using tarnvel_test::rootRange;
using tarnvel_test::rootSidesOf;
using tarnvel_test::traceOf;

// ---- Acceptance test ------------------------------------------------------------------

// Two trees, their CommonBipart, and the acceptance test of one group with
// every rooting of the reference tree (or the roots given).
struct Acceptance {
  // Members are declared in this order, so ref and gene are built before common and rootSides read
  // them.
  Acceptance(const std::string& refNewick, const std::string& geneNewick)
      : ref(parseTree(refNewick)),
        gene(parseTree(geneNewick)),
        common(*ref, *gene, "ref", "gene"),
        rootSides(rootSidesOf(*ref)) {}

  // The acceptance test's answer and its trace.
  std::pair<bool, std::string> judge(const Names& group, double threshold,
                                     const Roots* roots = nullptr) {
    const MyBipart& refBiparts = *common.getBipart("ref");
    const MyBipart& geneBiparts = *common.getBipart("gene");
    // The group must be a reference bipartition; whichBipart gives a negative index otherwise,
    // which the next check flags.
    const int refIndex = refBiparts.whichBipart(group);
    EXPECT_GE(refIndex, 0);
    // Maps the reference bipartition to its matching gene bipartition; at throws if the gene has
    // none.
    const unsigned int geneIndex = common.getCommonBiparts().at(static_cast<unsigned int>(refIndex));
    // complement is every reference species outside the group; set_difference needs group sorted
    // as well.
    Names species = ref->getLeavesNames();
    std::sort(species.begin(), species.end());
    Names complement;
    std::set_difference(species.begin(), species.end(), group.begin(), group.end(),
                        std::back_inserter(complement));
    // Every rooting of the reference is tried unless the caller passes its own list.
    const Roots all = rootRange(static_cast<unsigned int>(rootSides.getNumberOfBipartitions()));
    bool accepted = false;
    const std::string trace = traceOf([&] {
      // cache and compatible are fixture members, so tests can inspect what the call stored after
      // it returns.
      accepted = isGroupOKToRM(*ref, *gene, refBiparts, geneBiparts,
                               static_cast<unsigned int>(refIndex), geneIndex, group, complement,
                               cache, rootSides, roots != nullptr ? *roots : all, compatible,
                               threshold, false, 100);
    });
    return {accepted, trace};
  }

  PhyloTreePtr ref;
  PhyloTreePtr gene;
  CommonBipart common;
  RootSides rootSides;
  CommonBipartCache cache;
  Roots compatible;
};

// The last line of a trace, without its line end.
std::string lastLine(const std::string& trace) {
  // Drops the final character, taken to be the line end. If the text has no newline, rfind gives
  // npos, and npos + 1 wraps to 0, returning the whole text. For example, "x\n  Grp OK\n" gives "
  // Grp OK", and an empty trace gives "".
  const std::string text = trace.substr(0, trace.size() - 1);
  return text.substr(text.rfind('\n') + 1);
}

// Eight species in balanced pairs, every branch of length 1.
const char* const REF8 = "(((a:1,b:1):1,(c:1,d:1):1):1,((e:1,f:1):1,(g:1,h:1):1):1);";

// A zero-length branch above the two-species group {a, b}, in either tree, rejects it; a
// zero-length leaf branch a:0 does not reject the group {a}.
TEST(IsGroupOKToRM, RejectsAZeroLengthBranchOnlyAboveTwoSpeciesOrMore) {
  struct Case {
    const char* ref;
    const char* gene;
    Names group;
    bool accepted;
  };
  // Same topology as REF8, with every support at 90.
  const char* const gene = "(((a:1,b:1)90:1,(c:1,d:1)90:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);";
  const std::vector<Case> cases = {
      {REF8, gene, {"a", "b"}, true},
      {"(((a:1,b:1):0,(c:1,d:1):1):1,((e:1,f:1):1,(g:1,h:1):1):1);", gene, {"a", "b"}, false},
      {REF8, "(((a:1,b:1)90:0,(c:1,d:1)90:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);",
       {"a", "b"}, false},
      {REF8, "(((a:0,b:1)90:1,(c:1,d:1)90:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);", {"a"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ref) + " " + c.gene);
    Acceptance acceptance(c.ref, c.gene);
    const auto result = acceptance.judge(c.group, 80);
    EXPECT_EQ(result.first, c.accepted);
    EXPECT_EQ(lastLine(result.second),
              c.accepted ? "  Grp OK" : "  Longueur nulle ! Grp pas OK");
    // After a rejection no rootings are stored.
    if (!c.accepted) {
      EXPECT_TRUE(acceptance.compatible.empty());
    }
  }
}

TEST(IsGroupOKToRM, RejectsOnTheQuartetCheckAndOnRootings) {
  // Inside the {e, f, g, h} clade the gene pairs e with g and f with h, at support 90, above the
  // threshold of 80.
  Acceptance mixed(REF8,
                   "(((a:1,b:1)90:1,(c:1,d:1)90:1)90:1,((e:1,g:1)90:1,(f:1,h:1)90:1)90:1);");
  const auto quartet = mixed.judge({"e", "f", "g", "h"}, 80);
  EXPECT_FALSE(quartet.first);
  EXPECT_EQ(lastLine(quartet.second), "  Quartet pas OK");
  EXPECT_TRUE(mixed.compatible.empty());

  // Only the rooting on a's own branch: it splits a from b.
  Acceptance same(REF8, "(((a:1,b:1)90:1,(c:1,d:1)90:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);");
  // The only root offered is a's own branch, which separates a from b, so no rooting holds the
  // group.
  const Roots onA = {static_cast<unsigned int>(same.rootSides.findSide({"a"}))};
  const auto rootings = same.judge({"a", "b"}, 80, &onA);
  EXPECT_FALSE(rootings.first);
  EXPECT_EQ(lastLine(rootings.second), "  Pas de racines compatibles !");
  EXPECT_TRUE(same.compatible.empty());
}

// x is the sister of {a, b, c, d} in both trees. Only inside that clade do the gene's {a, c} and
// {b, d} at 90 conflict with the reference.
TEST(IsGroupOKToRM, JudgesTheTwoTreesOnTheGroupLastAndKeepsTheRootings) {
  // The gene's strong {a, c} stays inside the species clade {a, b, c, d}: the
  // quartet check passes, the two trees on the group disagree.
  const std::string ref = "((((a:1,b:1):1,(c:1,d:1):1):1,x:1):1,((e:1,f:1):1,(g:1,h:1):1):1);";
  const std::string gene =
      "((((a:1,c:1)90:1,(b:1,d:1)90:1)90:1,x:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);";
  const Names group = {"a", "b", "c", "d", "x"};
  Acceptance strong(ref, gene);
  // At threshold 80 the supports of 90 count as a conflict.
  const auto rejected = strong.judge(group, 80);
  EXPECT_FALSE(rejected.first);
  EXPECT_EQ(lastLine(rejected.second), "  Sous-arbres incompatibles ! Grp pas OK");
  // Rootings with a side holding the whole group: the group's own branch, the
  // branches outside it, and the root split; none inside it.
  Roots expected;
  // Recomputes the expected rootings with std::includes, which needs both the sides and the group
  // sorted.
  for (unsigned int i = 0; i < strong.rootSides.getNumberOfBipartitions(); ++i) {
    const auto sides = strong.rootSides.getSides(i);
    const auto holds = [&group](const Names& side) {
      return std::includes(side.begin(), side.end(), group.begin(), group.end());
    };
    if (holds(sides[0]) || holds(sides[1]))
      expected.push_back(i);
  }
  EXPECT_EQ(strong.compatible, expected);
  EXPECT_EQ(expected.size(), 7u);
  // The rejected comparison leaves one cache entry.
  EXPECT_EQ(strong.cache.size(), 1u);

  // A fresh fixture, so its cache starts empty.
  Acceptance weak(ref, gene);
  // At 95 the supports of 90 fall below the threshold and the group is accepted, with the same
  // rootings kept.
  const auto accepted = weak.judge(group, 95);
  EXPECT_TRUE(accepted.first);
  EXPECT_EQ(lastLine(accepted.second), "  Grp OK");
  EXPECT_EQ(weak.compatible, expected);
}

// ---- Agreeing subtrees -------------------------------------------------------------------

TEST(AreStatAgreeingSubtrees, AnswersFromTheCheapTestsFirstThenFromTheCache) {
  // same is ref rerooted with low supports; weak and strong both pair a with c and b with d, at
  // support 40 and 90 respectively.
  const PhyloTreePtr ref = parseTree("(((a:1,b:1):1,(c:1,d:1):1):1,(e:1,f:1):1);");
  const PhyloTreePtr same = parseTree("((e:2,f:1)70:1,((b:1,a:1)10:1,(d:1,c:1)10:1)30:1);");
  const PhyloTreePtr weak = parseTree("(((a:1,c:1)40:1,(b:1,d:1)40:1)90:1,(e:1,f:1)90:1);");
  const PhyloTreePtr strong = parseTree("(((a:1,c:1)90:1,(b:1,d:1)90:1)90:1,(e:1,f:1)90:1);");
  const Names abcd = {"a", "b", "c", "d"};
  const Names ef = {"e", "f"};
  CommonBipartCache cache;

  // Three species: no tree is cut (the name to cut is no leaf).
  EXPECT_TRUE(areStatAgreeingSubtrees(*ref, *strong, {"a", "b", "c"}, {"zz"}, cache, 50, false, 0));
  // The same topology on the species kept: true, nothing cached.
  EXPECT_TRUE(areStatAgreeingSubtrees(*ref, *same, abcd, ef, cache, 50, false, 0));
  // Agreeing topologies store nothing.
  EXPECT_TRUE(cache.empty());
  // A strong conflict, then only weak ones.
  CommonBipartCache other;
  // Uses its own cache so this rejection cannot touch the cache checked below.
  EXPECT_FALSE(areStatAgreeingSubtrees(*ref, *strong, abcd, ef, other, 50, false, 0));
  // The weak conflict of 40 is below 50, so the subtrees agree and one entry keyed by the group is
  // stored.
  EXPECT_TRUE(areStatAgreeingSubtrees(*ref, *weak, abcd, ef, cache, 50, false, 0));
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.begin()->first, abcd);
  // The entry made from the weak trees answers for the strong ones too.
  EXPECT_TRUE(areStatAgreeingSubtrees(*ref, *strong, {"d", "c", "b", "a"}, ef, cache, 50, false,
                                      0));
  EXPECT_EQ(cache.size(), 1u);
  // noBP reads every support as dflt.
  EXPECT_FALSE(areStatAgreeingSubtrees(*ref, *weak, abcd, ef, other, 50, true, 50));
}

// What the agreement cache keeps, found from the two trees' splits, answers
// as the whole comparison does, for every reading of the supports; a tree
// with a conflict lacking its support gives the comparison's own error.
TEST(ConflictSupports, AnswersAsTheWholeComparisonOnRandomTreePairs) {
  std::mt19937 rng(9091);
  // Returns the exception message, or an empty string when nothing throws, so thrown errors can be
  // compared as values.
  const auto errorOf = [](const auto& read) {
    try {
      read();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  for (int round = 0; round < 200; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.supports = true;
    options.multifurcation = rng() % 3 == 0 ? 0.2 : 0.0;
    const Names names = tarnvel_test::speciesNames(4 + rng() % 30);
    const PhyloTreePtr ref = tarnvel_test::randomTree(names, options, rng);
    // The gene differs from ref by 1 to 4 prune-and-regraft moves.
    const PhyloTreePtr gene = tarnvel_test::pruneAndRegraft(*ref, 1 + rng() % 4, options, rng);
    // Every tenth round the gene has no supports at all, to test the error path.
    if (round % 10 == 0) {
      // A conflict without its support: take the support off every branch.
      for (bpp::Node* node : gene->getNodes())
        if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
          node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
    }
    SCOPED_TRACE(tarnvel_test::toNewick(*ref) + " " + tarnvel_test::toNewick(*gene));
    const CommonBipart common(*ref, *gene, "ref", "gene");
    // The two ways of building ConflictSupports must agree with each other and with the whole
    // comparison.
    const ConflictSupports fromTrees = ConflictSupports::ofTrees(*ref, *gene);
    const ConflictSupports fromCommon(common);
    // One entry per gene bipartition that differs from the reference.
    EXPECT_EQ(fromTrees.size(), common.getDiffBipart("gene").size());
    // Thresholds 0 and 101 lie below and above any support.
    for (double threshold : {0.0, 30.0, 50.0, 90.0, 101.0})
      for (bool noBP : {false, true}) {
        const auto whole = [&] { return common.hasDiffBipart("gene", threshold, noBP, 60); };
        const std::string error = errorOf(whole);
        EXPECT_EQ(errorOf([&] { return fromTrees.hasDiffBipart(threshold, noBP, 60); }), error);
        EXPECT_EQ(errorOf([&] { return fromCommon.hasDiffBipart(threshold, noBP, 60); }), error);
        // Values are compared only when the whole comparison did not throw.
        if (error.empty()) {
          EXPECT_EQ(fromTrees.hasDiffBipart(threshold, noBP, 60), whole()) << round;
          EXPECT_EQ(fromCommon.hasDiffBipart(threshold, noBP, 60), whole()) << round;
        }
      }
  }
}

// ---- Conflict zone -----------------------------------------------------------------------

// Root numbers of the reference tree: a 0, b 1, (a,b) 2, c 3, (a,b,c) 4,
// d 5, the root split {e,f,g} | {a,b,c,d} 6, e 7, f 8, g 9, (f,g) 10.
const char* const ZONE_REF = "((((a:1,b:1):1,c:1):1,d:1):1,(e:1,(f:1,g:1):1):1);";
// The gene's only conflict is {a, b, d} (support 80), just above (a, b).
const char* const ZONE_GENE = "(((a:1,b:1)90:1,d:1)80:1,c:1,(e:1,(f:1,g:1)60:1)50:1);";

// Same setup as Acceptance. check also asserts that the fast zone verdict equals
// tarnvel_test::literalConflictZone on the plain side lists.
struct Zone {
  Zone(const char* refNewick, const char* geneNewick)
      : ref(parseTree(refNewick)),
        gene(parseTree(geneNewick)),
        common(*ref, *gene, "ref", "gene"),
        rootSides(rootSidesOf(*ref)) {}

  std::pair<RootVerdict, std::string> check(const Names& group, const Roots& roots,
                                            double threshold) {
    RootVerdict verdict;
    const std::string trace = traceOf([&] {
      verdict = checkRmNSTHConflictZone(*gene, group, common, *common.getBipart("gene"),
                                        rootSides, roots, threshold, false, 0);
    });
    EXPECT_EQ(tarnvel_test::literalConflictZone(*gene, group, common, *common.getBipart("gene"),
                                                tarnvel_test::rootSideLists(rootSides), roots,
                                                threshold, false, 0),
              verdict);
    return {verdict, trace};
  }

  PhyloTreePtr ref;
  PhyloTreePtr gene;
  CommonBipart common;
  RootSides rootSides;
};

TEST(CheckRmNSTHConflictZone, VotesNodeByNodeBetweenTheGroupAndEachSupportedConflict) {
  Zone zone(ZONE_REF, ZONE_GENE);
  ASSERT_EQ(zone.rootSides.getNumberOfBipartitions(), 11u);
  struct Case {
    const char* what;
    Names group;
    Roots roots;
    double threshold;
    Roots in;
    Roots out;
    const char* trace;
  };
  // Kept roots come back ascending: {10, 3, 0, 7} gives {0, 3, 7, 10}. The rejected roots {9, 2}
  // and {4, 1} stay in the given order. A threshold of 85 is above the only conflict's support of
  // 80, so nothing is kept.
  const std::vector<Case> cases = {
      {"the conflict's node is next to the group's: every rooting", {"a", "b"},
       {10, 3, 0, 7}, 75, {0, 3, 7, 10}, {}, "checkRmNSTHConflictZone\n  Oui pour 4 racines\n"},
      {"one shared node between: the rootings that split {e, f, g}", {"f", "g"}, rootRange(11),
       75, {7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6},
       "checkRmNSTHConflictZone\n  Oui pour 4 racines\n"},
      {"no conflict reaches the threshold", {"f", "g"}, {9, 2}, 85, {}, {9, 2},
       "checkRmNSTHConflictZone\n  Non\n"},
      {"an empty root list", {"f", "g"}, {}, 75, {}, {}, "checkRmNSTHConflictZone\n  Non\n"},
      {"a group that is no side of a gene bipartition has no zone", {"a", "c"}, {4, 1}, 75, {},
       {4, 1}, "checkRmNSTHConflictZone\n  Non\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = zone.check(c.group, c.roots, c.threshold);
    ASSERT_EQ(result.first.size(), 2u);
    EXPECT_EQ(result.first.at(true), c.in);
    EXPECT_EQ(result.first.at(false), c.out);
    EXPECT_EQ(result.second, c.trace);
  }
}

TEST(CheckRmNSTHConflictZone, GivesTheLiteralZoneOnRandomTrees) {
  std::mt19937 rng(505);
  size_t nonEmpty = 0;
  for (int round = 0; round < 150; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.supports = true;
    options.multifurcation = rng() % 4 == 0 ? 0.2 : 0.0;
    // The root sides hold species that earlier transfers removed.
    const Names all = tarnvel_test::speciesNames(8 + rng() % 30);
    const PhyloTreePtr original = tarnvel_test::randomTree(all, options, rng);
    Names removed;
    // Species are removed with odds 1 in 5. The size test stops once at most six remain unremoved:
    // with 8 species, no more than 2 are removed.
    for (const std::string& name : all)
      if (rng() % 5 == 0 && removed.size() + 6 < all.size())
        removed.push_back(name);
    const PhyloTreePtr ref = cutLeaves(*original, removed, false);
    const PhyloTreePtr gene = tarnvel_test::pruneAndRegraft(*ref, 1 + rng() % 3, options, rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*original) + tarnvel_test::toNewick(*gene));
    const CommonBipart common(*ref, *gene, "ref", "gene");
    const RootSides rootSides = rootSidesOf(*original);
    const tarnvel_test::RootSideLists sideLists = tarnvel_test::rootSideLists(rootSides);
    // About one common bipartition in three is tried, with a random one of its reference sides as
    // the group.
    for (const auto& pair : common.getCommonBiparts()) {
      if (rng() % 3 != 0)
        continue;
      const Names group = common.getBipart("ref")->getBipartSides(pair.first)[rng() % 2];
      Roots roots;
      for (unsigned int i = 0; i < rootSides.getNumberOfBipartitions(); ++i)
        if (rng() % 4 != 0)
          roots.push_back(i);
      std::shuffle(roots.begin(), roots.end(), rng);
      // Thresholds run from 0 to 89.
      const double threshold = static_cast<double>(rng() % 90);
      const RootVerdict verdict =
          checkRmNSTHConflictZone(*gene, group, common, *common.getBipart("gene"), rootSides,
                                  roots, threshold, false, 0);
      ASSERT_EQ(verdict, tarnvel_test::literalConflictZone(*gene, group, common,
                                                           *common.getBipart("gene"), sideLists,
                                                           roots, threshold, false, 0))
          << "round " << round;
      nonEmpty += verdict.at(true).empty() ? 0 : 1;
    }
  }
  // Requires enough rounds with kept roots, so the comparison covers more than empty answers.
  EXPECT_GT(nonEmpty, 50u);
}

}  // namespace
