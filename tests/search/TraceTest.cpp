/*
 * Tests for the trace output. The first two tests check that each TraceLevel adds two blanks for
 * as long as it lives, and that the level is put back on scope exit or exception without going
 * below zero. The others run the acceptance test of a group on two small trees through
 * TracedAcceptance and compare every traced line. They also check that the numbered quartet checks
 * go on counting when the trace is off.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "search/SearchTestHelpers.h"
#include "search/Trace.h"
#include "search/check_candidate_fastFWD.h"
#include "support/ModelTestHelpers.h"

namespace {

using Names = std::vector<std::string>;
using tarnvel_test::parseTree;
using tarnvel_test::traceOf;

TEST(Trace, WritesTwoBlanksPerLevelOnlyWhenSwitchedOn) {
  // Three levels are reached here (0, 1, 2), so the expected strings below show each line with 0,
  // 2, 4, then 2 blanks.
  const auto steps = [] {
    debug::traceLine("entry");
    const debug::TraceLevel level;
    debug::traceLine("step ", 2, " of ", 3u);
    {
      const debug::TraceLevel deeper;
      debug::traceLine("R\xc3\xa9sultat: ", 1);
    }
    debug::traceLine("back");
  };
  EXPECT_EQ(traceOf(steps), "entry\n  step 2 of 3\n    R\xc3\xa9sultat: 1\n  back\n");
  EXPECT_EQ(traceOf(steps, true, 2), "    entry\n      step 2 of 3\n        R\xc3\xa9sultat: 1\n"
                                     "      back\n");
  // Switched off, nothing is written, even though the same levels are entered.
  EXPECT_EQ(traceOf(steps, false), "");
}

TEST(Trace, TheLevelComesBackAfterAnExceptionAndNeverGoesBelowZero) {
  std::uint32_t inside = 0;
  EXPECT_THROW(traceOf(
                   [&inside] {
                     const debug::TraceLevel level;
                     const debug::TraceLevel deeper;
                     inside = debug::indent;
                     throw std::runtime_error("stop");
                   },
                   true, 5),
               std::runtime_error);
  // Two levels on top of the starting 5 give 7, read before the throw unwinds them.
  EXPECT_EQ(inside, 7u);

  std::uint32_t after = 1;
  traceOf(
      [&after] {
        { const debug::TraceLevel level; debug::indent = 0; }
        after = debug::indent;
      },
      true, 0);
  EXPECT_EQ(after, 0u);
}

// The acceptance test of a group on two small trees, traced from level 0.
struct TracedAcceptance {
  // ref and gene are declared before common and rootSides, so both trees are parsed before the
  // members built from them are constructed.
  explicit TracedAcceptance(const std::string& geneNewick)
      : ref(parseTree("((((a:1,b:1):1,(c:1,d:1):1):1,x:1):1,((e:1,f:1):1,(g:1,h:1):1):1);")),
        gene(parseTree(geneNewick)),
        common(*ref, *gene, "ref", "gene"),
        rootSides(bpp::BipartitionList(*ref, true)) {}

  // Finds the reference bipartition of `group`, then its gene-tree partner through
  // getCommonBiparts; .at throws when the group has no partner. Every rooting of the reference is
  // passed as a root, with the fixed arguments shown.
  bool judge(const Names& group, const Names& complement) {
    const MyBipart& refBiparts = *common.getBipart("ref");
    const auto refIndex = static_cast<unsigned int>(refBiparts.whichBipart(group));
    const unsigned int geneIndex = common.getCommonBiparts().at(refIndex);
    std::vector<unsigned int> roots;
    for (unsigned int i = 0; i < rootSides.getNumberOfBipartitions(); ++i)
      roots.push_back(i);
    std::vector<unsigned int> compatible;
    return isGroupOKToRM(*ref, *gene, refBiparts, *common.getBipart("gene"), refIndex, geneIndex,
                         group, complement, cache, rootSides, roots, compatible, 80, false, 100);
  }

  PhyloTreePtr ref;
  PhyloTreePtr gene;
  CommonBipart common;
  RootSides rootSides;
  CommonBipartCache cache;
};

TEST(Trace, PinsTheLinesOfTheAcceptanceTestAndItsChecks) {
  TracedAcceptance traced(
      "((((a:1,c:1)90:1,(b:1,d:1)90:1)90:1,x:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);");
  const Names group = {"a", "b", "c", "d", "x"};
  const Names complement = {"e", "f", "g", "h"};

  // The check number is read before judge runs, so the expected line names the next call: if the
  // counter is at 4, the trace must print "#5".
  std::string expected = "isGroupOKToRM\n  isQuartetBuenBPCheck #" +
                         std::to_string(getQuartetCheckCount() + 1) +
                         "\n"
                         "    resultat : 1\n"
                         "  areStatAgreeingSubtrees\n"
                         "    R\xc3\xa9sultat: 0\n"
                         "  Sous-arbres incompatibles ! Grp pas OK\n";
  EXPECT_EQ(traceOf([&] { EXPECT_FALSE(traced.judge(group, complement)); }), expected);

  // Started at level 1, every line carries two more blanks than in the first run. Here a group of
  // two species is judged and accepted.
  expected = "  isGroupOKToRM\n    isQuartetBuenBPCheck #" +
             std::to_string(getQuartetCheckCount() + 1) +
             "\n"
             "      groupe <=2 sp\n"
             "    areStatAgreeingSubtrees\n"
             "      R\xc3\xa9sultat: 1\n"
             "    Grp OK\n";
  EXPECT_EQ(traceOf([&] { EXPECT_TRUE(traced.judge({"g", "h"}, {"a", "b", "c", "d", "e", "f",
                                                                "x"})); },
                    true, 1),
            expected);

  // Switched off, the checks write nothing and still count.
  const std::uint32_t before = getQuartetCheckCount();
  // With the trace off, the call prints nothing, yet the counter read before it must still advance
  // by one.
  EXPECT_EQ(traceOf([&] { traced.judge(group, complement); }, false), "");
  EXPECT_EQ(getQuartetCheckCount(), before + 1);
}

TEST(Trace, TheLevelComesBackWhenTheQuartetCheckThrows) {
  TracedAcceptance traced(
      "((((a:1,c:1)90:1,(b:1,d:1)90:1)90:1,x:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);");
  const MyBipart& refBiparts = *traced.common.getBipart("ref");
  const Names group = {"a", "b", "c", "d", "x"};
  const auto index = static_cast<unsigned int>(refBiparts.whichBipart(group));
  // A gene tree without b: the quartet check cannot find the group's subtree.
  const PhyloTreePtr geneWithoutB =
      parseTree("((((a:1,c:1)90:1,d:1)90:1,x:1)90:1,((e:1,f:1)90:1,(g:1,h:1)90:1)90:1);");

  std::uint32_t afterFailure = 0;
  // Started at level 3, the check's header line carries six blanks. The check throws before
  // writing anything more.
  const std::string expected = "      isQuartetBuenBPCheck #" +
                               std::to_string(getQuartetCheckCount() + 1) + "\n";
  EXPECT_EQ(traceOf(
                [&] {
                  EXPECT_ANY_THROW(isQuartetBuenBPCheck(*traced.ref, *geneWithoutB, refBiparts,
                                                        index, group, false, 100, 80));
                  afterFailure = debug::indent;
                },
                true, 3),
            expected);
  // The level is back at 3 after the throw, so each level entered inside the check is undone
  // during unwinding.
  EXPECT_EQ(afterFailure, 3u);
}

}  // namespace
