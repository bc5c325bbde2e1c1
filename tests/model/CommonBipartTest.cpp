/*
 * Tests CommonBipart, which pairs the bipartitions of two trees given under two names, lists each
 * tree's unpaired bipartitions, reads the support of those conflicts, and orders the shared
 * bipartitions by branch-length difference; it also tests haveSameUnrootedTopology. A bipartition
 * id follows the tree's node order, and the root split takes the id of the root's first son. The
 * length differences are computed on the first getMapBipDiffBrlen call, and areOrderedLg reports
 * whether that has happened. Later calls return the stored result, computeCommonBipartOrderLG
 * recomputes it, and printBipartOrder prints only once it exists.
 */
#include <Bpp/Exceptions.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <functional>

#include "model/CommonBipart.h"
#include "model/TreeRestriction.h"
#include "support/ModelTestHelpers.h"

namespace {

using Pairs = std::map<unsigned int, unsigned int>;
using Indices = std::vector<unsigned int>;

using tarnvel_test::parseTree;
using tarnvel_test::runFailureText;

TEST(CommonBipart, SameUnrootedTopologySharesEveryBipartition) {
  const PhyloTreePtr ref = parseTree("((a:1,b:1):1,(c:1,d:1):1,e:1);");
  const PhyloTreePtr gene = parseTree("(((b:2,a:2)10:2,e:2)20:1,(d:2,c:2)30:1);");
  const CommonBipart common(*ref, *gene, "ref", "gene");
  // ref: a0 b1 ab2 c3 d4 cd5 e6; gene: b0 a1 ab2 e3, the root split cd|abe 4
  // (defined by the root's first son), d5 c6.
  EXPECT_EQ(common.getCommonBiparts(),
            (Pairs{{0, 1}, {1, 0}, {2, 2}, {3, 6}, {4, 5}, {5, 4}, {6, 3}}));
  // Every bipartition is paired, so neither tree has a conflict and hasDiffBipart is false
  // whatever threshold or default-support setting is given.
  EXPECT_TRUE(common.getDiffBipart("ref").empty());
  EXPECT_TRUE(common.getDiffBipart("gene").empty());
  EXPECT_FALSE(common.hasDiffBipart("gene", 0, false, 0));
  EXPECT_FALSE(common.hasDiffBipart("ref", -1, true, 100));
}

// The reference leaves (c,d,e) unresolved, so the gene split cd|abe has no partner: ref has 6
// bipartitions, gene has 7, and 6 are paired.
TEST(CommonBipart, AContractedBranchIsTheOnlyConflictOfTheResolvedTree) {
  const PhyloTreePtr ref = parseTree("((a:1,b:1):1,(c:1,d:1,e:1):1);");
  const PhyloTreePtr gene = parseTree("((a:1,b:1)90:1,((c:1,d:1)80:1,e:1)70:1);");
  const CommonBipart common(*ref, *gene, "ref", "gene");
  EXPECT_EQ(common.getBipart("ref")->getNumberOfBipartitions(), 6u);
  EXPECT_EQ(common.getBipart("gene")->getNumberOfBipartitions(), 7u);
  EXPECT_EQ(common.getCommonBiparts().size(), 6u);
  EXPECT_TRUE(common.getDiffBipart("ref").empty());
  EXPECT_EQ(common.getDiffBipart("gene"), Indices{5});
  EXPECT_EQ(common.getBipart("gene")->getBipartSides(5),
            (std::vector<std::vector<std::string>>{{"c", "d"}, {"a", "b", "e"}}));
  // The threshold is inclusive: support 80 meets 80 but not 80.5.
  EXPECT_TRUE(common.hasDiffBipart("gene", 80, false, 0));
  EXPECT_FALSE(common.hasDiffBipart("gene", 80.5, false, 0));
}

// Both trees cut the root into equal halves, ab|cd, but each lists a different half first; the
// pairing still matches id 2 with id 2.
TEST(CommonBipart, PairsAnEqualHalvesSplitFlaggedTheOtherWayRound) {
  const PhyloTreePtr ref = parseTree("((a:1,b:1):1,(c:1,d:1):1);");
  const PhyloTreePtr gene = parseTree("((c:1,d:1):1,(a:1,b:1):1);");
  const CommonBipart common(*ref, *gene, "ref", "gene");
  EXPECT_EQ(common.getBipart("ref")->getBipartSides(2)[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(common.getBipart("gene")->getBipartSides(2)[0], (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(common.getCommonBiparts(), (Pairs{{0, 3}, {1, 4}, {2, 2}, {3, 0}, {4, 1}}));
}

TEST(CommonBipart, HasDiffBipartReadsEveryConflictsSupport) {
  const PhyloTreePtr ref = parseTree("((a:1,b:1):1,(c:1,d:1):1,(e:1,f:1):1);");
  // Gene ids: a0 c1 ac2 b3 d4 bd5 e6 f7 ef8.
  const PhyloTreePtr gene = parseTree("((a:1,c:1)80:1,(b:1,d:1)50:1,(e:1,f:1)95:1);");
  const CommonBipart common(*ref, *gene, "ref", "gene");
  // Only ab|cdef and cd|abef in ref, and ac|bdef and bd|acef in gene, have no partner. In both
  // trees these are ids 2 and 5, while the ef split (95) is shared.
  EXPECT_EQ(common.getDiffBipart("gene"), (Indices{2, 5}));
  EXPECT_EQ(common.getDiffBipart("ref"), (Indices{2, 5}));
  // ac (80) meets 80, and no conflicting split reaches 81, because 95 belongs to a shared split.
  EXPECT_TRUE(common.hasDiffBipart("gene", 80, false, 0));
  EXPECT_FALSE(common.hasDiffBipart("gene", 81, false, 0));
  EXPECT_TRUE(common.hasDiffBipart("gene", 100, true, 100));  // every support reads as 100
  // With the default switch on and default 10, both conflicts read as 10, below 50.
  EXPECT_FALSE(common.hasDiffBipart("gene", 50, true, 10));

  // One conflict without support ends the run, even when another reaches the threshold.
  const PhyloTreePtr partial = parseTree("((a:1,c:1)80:1,(b:1,d:1):1,(e:1,f:1)95:1);");
  // bd has no support value, so reading it without the default switch fails on node 5 and prints
  // its two sides.
  const CommonBipart withGap(*ref, *partial, "ref", "gene");
  EXPECT_EQ(runFailureText([&] { withGap.hasDiffBipart("gene", 10, false, 0); }),
            "MyBipart::getBipartBP. PB : No bp for the bipart defined by the node 5\n"
            "b d\n"
            "a c e f");
  // With the default switch on, the missing value reads as 10 and meets the threshold.
  EXPECT_TRUE(withGap.hasDiffBipart("gene", 10, true, 10));
}

TEST(CommonBipart, OrdersSharedBipartitionsByDecreasingLengthDifference) {
  // Tree 1: a0 b1 ab2 c3 d4. Tree 2: d0 c1 cd2 b3 a4; its root split takes the
  // length of the root's first son, 0.75.
  const PhyloTreePtr tree1 = parseTree("((a:0.5,b:0.25):1,(c:1,d:1):1);");
  const PhyloTreePtr tree2 = parseTree("((d:1,c:1):0.75,(b:1,a:0.25):5);");
  // Pairs: a(0.5, 0.25), b(0.25, 1), ab|cd(1, 0.75), c(1, 1), d(1, 1), so the absolute differences
  // are 0.25, 0.75, 0.25, 0 and 0.
  CommonBipart absolute(*tree1, *tree2, "ref", "gene");
  EXPECT_FALSE(absolute.areOrderedLg());
  // The map is keyed by the named tree's ids, so gene id 3 (b) carries 0.75.
  EXPECT_EQ(absolute.getMapBipDiffBrlen("gene", true),
            (std::map<unsigned int, double>{{0, 0}, {1, 0}, {2, 0.25}, {3, 0.75}, {4, 0.25}}));
  EXPECT_TRUE(absolute.areOrderedLg());
  // getDiffBrlens is indexed by tree-1 id, but getBipartTree1Order ranks tree-1 ids by decreasing
  // difference. Ties keep ascending id, so a comes before ab and c before d.
  // getBipartOrderPositions gives each id's rank.
  EXPECT_EQ(absolute.getDiffBrlens(), (std::vector<double>{0.25, 0.75, 0.25, 0, 0}));
  EXPECT_EQ(absolute.getBipartTree1Order(), (Indices{1, 0, 2, 3, 4}));
  EXPECT_EQ(absolute.getBipartOrderPositions(), (std::vector<int>{1, 0, 2, 3, 4}));

  CommonBipart signedDiffs(*tree1, *tree2, "ref", "gene");
  // Signed differences are tree 1 minus tree 2: b gives 0.25 - 1 = -0.75, which sorts last in the
  // order {0,2,3,4,1}.
  const std::map<unsigned int, double> first = signedDiffs.getMapBipDiffBrlen("ref", false);
  EXPECT_EQ(first,
            (std::map<unsigned int, double>{{0, 0.25}, {1, -0.75}, {2, 0.25}, {3, 0}, {4, 0}}));
  // Once computed, the switch has no effect.
  EXPECT_EQ(signedDiffs.getMapBipDiffBrlen("ref", true), first);
  EXPECT_EQ(signedDiffs.getBipartTree1Order(), (Indices{0, 2, 3, 4, 1}));

  // Recomputing replaces the lists rather than adding to them.
  signedDiffs.computeCommonBipartOrderLG(true);
  EXPECT_EQ(signedDiffs.getBipartTree1Order(), (Indices{1, 0, 2, 3, 4}));
  EXPECT_EQ(signedDiffs.getDiffBrlens().size(), 5u);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // A fresh object has no order yet, so it prints only the warning to stderr. The ordered object
  // prints each bipartition's two sides on two lines, in the order b, a, ab, c, d.
  CommonBipart(*tree1, *tree2, "ref", "gene").printBipartOrder();
  absolute.printBipartOrder();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CommonBipart::printBipartOrder(): will work only if areOrderedLg() is true\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "b\na c d\na\nb c d\na b\nc d\nc\na b d\nd\na b c\n");
}

TEST(CommonBipart, UnknownTreeNamesFailAsEachOperationSays) {
  const PhyloTreePtr tree = parseTree("((a:1,b:1):1,(c:1,d:1):1);");
  CommonBipart common(*tree, *tree, "ref", "gene");
  // hasDiffBipart fails with getDiffBipart's message, so the name check is the one getDiffBipart
  // makes.
  EXPECT_EQ(runFailureText([&] { common.getDiffBipart("x"); }),
            "CommonBipart::getDiffBipart. PB: unknown tree name. ");
  EXPECT_EQ(runFailureText([&] { common.hasDiffBipart("x", 0, true, 0); }),
            "CommonBipart::getDiffBipart. PB: unknown tree name. ");
  EXPECT_EQ(runFailureText([&] { common.getMapBipDiffBrlen("x", true); }),
            "CommonBipart::getMapBipDiffBrlen. PB: unknown tree name. ");
  EXPECT_TRUE(common.areOrderedLg()) << "the differences are computed before the name is checked";
  // getBipart and getLgBipart throw exceptions, read through exceptionText, while the other calls
  // end the run.
  EXPECT_EQ(tarnvel_test::exceptionText([&] { common.getBipart("x"); }),
            "CommonBipart::getBipart(string treename) : \n"
            "The specified treename does not correspond to this CommonBipart object.");
  EXPECT_EQ(tarnvel_test::exceptionText([&] { common.getLgBipart("x"); }),
            "CommonBipart::getLgBipart(string treename) : \n"
            "The specified treename does not correspond to this CommonBipart object.");
}

TEST(CommonBipart, CopiesAnswerAlikeAndEqualNamesMeanTheFirstTree) {
  const PhyloTreePtr ref = parseTree("((a:1,b:1):1,(c:1,d:1,e:1):1);");
  PhyloTreePtr gene = parseTree("((a:1,b:1)90:2,((c:1,d:1)80:1,e:1)70:1);");
  // A default-constructed object has empty pairings and empty support-ordering containers.
  CommonBipart copy;
  EXPECT_TRUE(copy.getCommonBiparts().empty());
  EXPECT_TRUE(copy.getRmGpOrderBP().empty());
  EXPECT_TRUE(copy.getMapGpBpConflictBipsRm().empty());
  {
    CommonBipart original(*ref, *gene, "ref", "gene");
    original.computeCommonBipartOrderLG(true);
    // The copy is made inside a scope, so the original object is destroyed and the gene tree
    // pointer is then reset before the copy is queried.
    copy = original;
  }
  gene.reset();
  EXPECT_EQ(copy.getDiffBipart("gene"), Indices{5});
  EXPECT_TRUE(copy.areOrderedLg());
  EXPECT_DOUBLE_EQ(copy.getBipart("gene")->getBipartBP(5, false, 0), 80);
  // Gene lengths by id: a1 b1 ab2 c1 d1 cd1 e1. The 2 is the length of ab, the root's first son.
  EXPECT_EQ(copy.getLgBipart("gene"), (std::vector<double>{1, 1, 2, 1, 1, 1, 1}));

  // When both names are equal, every name lookup resolves to the first tree.
  const CommonBipart same(*ref, *ref, "t", "t");
  EXPECT_EQ(same.getBipart("t"), same.getBipart("t"));
  EXPECT_EQ(same.getDiffBipart("t"), Indices{});
}

}  // namespace

namespace {

// Root placement and child order do not matter. A multifurcation differs from a resolved version
// of it, as does a change of leaf names.
TEST(HaveSameUnrootedTopology, IgnoresTheRootAndLeafOrder) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"((A,B),(C,D));", "(A,B,(C,D));", true},
      {"((A,B),(C,D));", "((D,C),(B,A));", true},
      {"(((A,B),C),(D,E));", "((A,B),(C,(D,E)));", true},
      {"((A,B),(C,D));", "((A,C),(B,D));", false},
      {"((A,B),(C,D));", "((A,B),(C,E));", false},
      {"((A,B),C,D,E);", "((A,B),(C,D),E);", false},
      {"((A,B),C,D,E);", "(E,D,C,(B,A));", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(haveSameUnrootedTopology(*tarnvel_test::parseTree(c.first),
                                       *tarnvel_test::parseTree(c.second)),
              c.same)
        << c.first << " " << c.second;
}

}  // namespace
