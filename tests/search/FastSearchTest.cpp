// The Fast search on small trees: transfers found for every rooting or for
// some, nested levels, dead ends, look-ahead chains and the depth limit, each
// checked on the whole events report; the trace of one search; and the
// remembered verdicts against the checks made one by one, on random trees.
#include <gtest/gtest.h>

#include <Bpp/Exceptions.h>
#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <random>

#include "search/SearchTestHelpers.h"
#include "search/debug_fastFWD.h"
#include "search/fastFWD.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using Names = std::vector<std::string>;
using Roots = std::vector<unsigned int>;
using tarnvel_test::parseTree;
using tarnvel_test::rootRange;
using tarnvel_test::traceOf;

// What a search printed, and the block of each searched rooting (count,
// events with their values, information lines) as the run reports them.
struct SearchRun {
  std::string output;
  std::string report;
};

// The search as the run driver starts it (threshold 90, supports out of
// 100), on every rooting of the reference tree or on `roots`.
// `keptComparisonsBytes`: the budget of the comparisons levels keep (none
// given: the search's own).
SearchRun runSearch(const std::string& refNewick, const std::string& geneNewick, int depth,
                    const Roots* roots = nullptr, bool trace = false,
                    const size_t* keptComparisonsBytes = nullptr) {
  const PhyloTreePtr ref = parseTree(refNewick);
  const PhyloTreePtr gene = parseTree(geneNewick);
  AllRootsEvents events(*ref);
  const Roots searched = roots != nullptr ? *roots : events.getRootNumbers();
  CommonBipartCache cbByGroup;
  const GroupTextCache geneTreeByGroup;
  const GroupTextCache refTreeByGroup;
  SearchRun run;
  run.output = traceOf(
      [&] {
        if (keptComparisonsBytes == nullptr)
          ProcessTreeFastFWD(*ref, *gene, "aln.phy", events, events.getMapBipartsRoots(),
                             searched, gene->getLeavesNames(), cbByGroup, geneTreeByGroup,
                             refTreeByGroup, "BP", 90, 0, 0, 100, 0, depth, 100);
        else
          ProcessTreeFastFWD(*ref, *gene, "aln.phy", events, events.getMapBipartsRoots(),
                             searched, gene->getLeavesNames(), cbByGroup, geneTreeByGroup,
                             refTreeByGroup, "BP", 90, 0, 0, 100, 0, depth, 100,
                             *keptComparisonsBytes);
      },
      trace);
  run.report = traceOf(
      [&] {
        for (unsigned int root : searched)
          events.printRootEvents(root, true, false, true, "");
      },
      false);
  return run;
}

std::string header(unsigned int root) {
  return "===== Root " + std::to_string(root) + " EVENTS =====\n";
}

// The lines of one event: its species and its supports.
std::string event(const std::string& species, const std::string& supports) {
  return "Stat_Dis_Sp : " + species + "\nBps : " + supports + "\n";
}

std::string info(const std::string& line) { return "*** " + line + "\n"; }

std::string count(int transfers) { return "Nb of transfers : " + std::to_string(transfers) + "\n"; }

// The blocks of `roots`, each holding `lines` after its header.
std::string sameBlocks(const Roots& roots, const std::string& lines) {
  std::string text;
  for (unsigned int root : roots)
    text += header(root) + lines;
  return text;
}

Roots rootsFromTo(unsigned int first, unsigned int last) {
  Roots roots;
  for (unsigned int root = first; root <= last; ++root)
    roots.push_back(root);
  return roots;
}

const std::string DEAD_END =
    "Dead-end. Tarnvel was not able to infer a transfer scenario for this root. ";

std::string noSolution(int depth) {
  return "Maximal depth (" + std::to_string(depth) +
         ") reached without any solution. Program switches to a depth of zero.";
}

std::string completion(int depth) {
  return "Maximal depth reached for completion : " + std::to_string(depth);
}

// ---- Transfers ---------------------------------------------------------------------------

TEST(FastSearch, OneTransferFoundForEveryRooting) {
  // E moved next to D: its removal resolves both supported conflicts.
  const SearchRun run =
      runSearch("((((A:1,B:1):1,C:1):1,D:1):1,((E:1,F:1):1,G:1):1);",
                "((((A:1,B:1)95:1,C:1)95:1,(D:1,E:1)99:1)95:1,(F:1,G:1)95:1);", 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.report, sameBlocks(rootRange(11), count(1) + event("E", "99\t95\t")));
}

TEST(FastSearch, TwoTransfersTheSecondFoundAtTheNextLevel) {
  // A moved next to H, E next to C: A resolves the most supported conflicts
  // and goes first; E is found on the trees without A.
  const SearchRun run =
      runSearch("((((A:1,B:1):1,C:1):1,D:1):1,((E:1,F:1):1,(G:1,H:1):1):1);",
                "(((B:1,(C:1,E:1)95:1)95:1,D:1)95:1,(F:1,(G:1,(H:1,A:1)99:1)95:1)95:1);", 0);
  EXPECT_EQ(run.report, sameBlocks(rootRange(13),
                                   count(2) + event("A", "99\t95\t") + event("E", "95\t95\t95\t")));
}

TEST(FastSearch, TransferHoldingForSomeRootingsOnlyTheOthersGoOnWithOtherGroups) {
  // {A, B} moved next to F. Rooted on the branch of A (root 0) or of B
  // (root 1), the group cannot be a transfer: those rootings go on from the
  // next candidate, C, and then need D and E on the smaller trees.
  const SearchRun run =
      runSearch("((((A:1,B:1):1,C:1):1,D:1):1,(E:1,(F:1,G:1):1):1);",
                "(((C:1,D:1)95:1,E:1)95:1,(G:1,(F:1,(A:1,B:1)95:1)95:1)95:1);", 0);
  EXPECT_EQ(
      run.report,
      sameBlocks({0, 1}, count(3) + event("C", "95\t") + event("D", "95\t") + event("E", "95\t")) +
          sameBlocks(rootsFromTo(2, 10), count(1) + event("A B", "95\t95\t95\t")));
}

TEST(FastSearch, TreesWithoutSupportedConflictRecordNothing) {
  const SearchRun run = runSearch("(((A:1,B:1):1,C:1):1,(D:1,E:1):1);",
                                  "(((A:1,C:1)80:1,B:1)85:1,(D:1,E:1)99:1);", 2);
  EXPECT_EQ(run.output, "No statistically supported conflicting bipartition.\nEND.\n");
  EXPECT_EQ(run.report, sameBlocks(rootRange(7), count(0)));
}

// The trees of the one-transfer case, to call the search directly.
struct OneTransferSearch {
  OneTransferSearch()
      : ref(parseTree("((((A:1,B:1):1,C:1):1,D:1):1,((E:1,F:1):1,G:1):1);")),
        gene(parseTree("((((A:1,B:1)95:1,C:1)95:1,(D:1,E:1)99:1)95:1,(F:1,G:1)95:1);")),
        events(*ref) {}

  void search(const std::string& order, int depth) {
    ProcessTreeFastFWD(*ref, *gene, "", events, events.getMapBipartsRoots(),
                       events.getRootNumbers(), gene->getLeavesNames(), cbByGroup, none, none,
                       order, 90, 0, 0, 100, 0, depth, 100);
  }

  PhyloTreePtr ref;
  PhyloTreePtr gene;
  AllRootsEvents events;
  CommonBipartCache cbByGroup;
  const GroupTextCache none;
};

TEST(FastSearch, AnOrderOtherThanSupportsIsRefusedAfterTheConflictTest) {
  OneTransferSearch trees;
  EXPECT_EQ(tarnvel_test::exceptionText([&] { trees.search("LG", 0); }),
            "FastFWD only works with method 'BP'");
  EXPECT_EQ(trees.events.getRootEventsNumber(), 0);
}

// ---- Dead ends and the look-ahead ---------------------------------------------------------

// Four cherries, the two halves exchanged in the gene tree; every cherry
// resolves the supported conflict, but each has a zero length in the gene tree.
const char* const CHERRIES_REF = "(((A:1,B:1):1,(C:1,D:1):1):1,((E:1,F:1):1,(G:1,H:1):1):1);";
const char* const CHERRIES_GENE =
    "(((A:1,B:1)100:0,(E:1,F:1)100:0)95:1,((C:1,D:1)100:0,(G:1,H:1)100:0)95:1);";

TEST(FastSearch, NoAcceptableCandidateIsADeadEndAtEveryDepth) {
  EXPECT_EQ(runSearch(CHERRIES_REF, CHERRIES_GENE, 0).report,
            sameBlocks(rootRange(13), info(DEAD_END) + count(0)));
  // With a look-ahead no candidate ever gets as far as a look-ahead either:
  // the walks at the larger depths have nothing to examine, and the rootings
  // end at depth 0 as above.
  EXPECT_EQ(runSearch(CHERRIES_REF, CHERRIES_GENE, 1).report,
            sameBlocks(rootRange(13), info(noSolution(1)) + info(DEAD_END) + count(0)));
  EXPECT_EQ(runSearch(CHERRIES_REF, CHERRIES_GENE, 2).report,
            sameBlocks(rootRange(13), info(noSolution(2)) + info(DEAD_END) + count(0)));
}

// The cherries again, with X between {A, B} and the rest in the gene tree:
// X resolves only a weak conflict, and once X is gone the branch above
// {A, B} has a length, so that {A, B} resolves the supported one. Rooted on
// the branch of A (root 0) or of B (root 1), {A, B} cannot be a transfer.
const char* const ONE_STEP_REF =
    "((((A:1,B:1):1,(C:1,D:1):1):1,((E:1,F:1):1,(G:1,H:1):1):1):1,X:1);";
const char* const ONE_STEP_GENE =
    "((((A:1,B:1)100:0,X:1)70:1,(E:1,F:1)100:0)95:1,((C:1,D:1)100:0,(G:1,H:1)100:0)95:1);";

TEST(FastSearch, WithoutLookAheadAWeakCandidateInTheConflictZoneIsAccepted) {
  const std::string chain = count(2) + event("X", "70\t") + event("A B", "95\t");
  EXPECT_EQ(runSearch(ONE_STEP_REF, ONE_STEP_GENE, 0).report,
            sameBlocks({0, 1}, info(DEAD_END) + count(1) + event("X", "70\t")) +
                sameBlocks(rootsFromTo(2, 14), chain));
}

TEST(FastSearch, LookAheadOfOneStepAcceptsTheChain) {
  // The other two rootings walk on from after X, run out at once, and end at
  // depth 0 without {A, B}.
  EXPECT_EQ(
      runSearch(ONE_STEP_REF, ONE_STEP_GENE, 1).report,
      sameBlocks({0, 1}, info(noSolution(1)) + info(DEAD_END) + count(1) + event("X", "70\t")) +
          sameBlocks(rootsFromTo(2, 14),
                     info(completion(1)) + count(2) + event("X", "70\t") + event("A B", "95\t")));
}

// Two weak candidates in a row, X then Y, before {A, B} gets its length.
const char* const TWO_STEPS_REF =
    "((((A:1,B:1):1,(C:1,D:1):1):1,((E:1,F:1):1,(G:1,H:1):1):1):1,(X:1,Y:1):1);";
const char* const TWO_STEPS_GENE =
    "(((((A:1,B:1)100:0,X:1)70:0,Y:1)70:1,(E:1,F:1)100:0)95:1,((C:1,D:1)100:0,(G:1,H:1)100:0)"
    "95:1);";

TEST(FastSearch, LookAheadOfTwoStepsFindsTheChainOfThree) {
  const std::string withoutAB =
      info(noSolution(2)) + info(DEAD_END) + count(2) + event("X", "70\t") + event("Y", "70\t");
  EXPECT_EQ(runSearch(TWO_STEPS_REF, TWO_STEPS_GENE, 2).report,
            sameBlocks({0, 1}, withoutAB) +
                sameBlocks(rootsFromTo(2, 16), info(completion(2)) + count(3) + event("X", "70\t") +
                                                   event("Y", "70\t") + event("A B", "95\t")));
}

TEST(FastSearch, LookAheadTooShortForTheChainSwitchesToDepthZero) {
  EXPECT_EQ(runSearch(TWO_STEPS_REF, TWO_STEPS_GENE, 1).report,
            sameBlocks({0, 1}, info(noSolution(1)) + info(DEAD_END) + count(2) +
                                   event("X", "70\t") + event("Y", "70\t")) +
                sameBlocks(rootsFromTo(2, 16), info(noSolution(1)) + count(3) + event("X", "70\t") +
                                                   event("Y", "70\t") + event("A B", "95\t")));
}

TEST(FastSearch, LookAheadStepWithoutSupportedConflictLeftAcceptsTheChain) {
  // G = {w, x, y, z1, z2} moved next to {c, d} (weak), with a supported
  // conflict inside it ({w, x, y}) that only {z1, z2}, of zero length, would
  // resolve. Without G no conflict is left at all: G is accepted. Rootings
  // within G (0 to 8) take the rest as the transfer instead, with no
  // look-ahead on their path.
  const std::string ref =
      "((((((z1:1,z2:1):1,x:1):1,y:1):1,w:1):1,(a:1,b:1):1):1,((c:1,d:1):1,e:1):1);";
  const std::string gene =
      "((a:1,b:1)100:1,((((x:1,(y:1,w:1)50:1)95:1,(z1:1,z2:1)50:0)100:3,(c:1,d:1)100:1)70:1,"
      "e:1)100:1);";
  const SearchRun run = runSearch(ref, gene, 1, nullptr, true);
  EXPECT_NE(run.output.find("      genetree: 5\n      Lookolook returned 0\n"), std::string::npos);
  EXPECT_EQ(run.report, sameBlocks(rootsFromTo(0, 8), info(completion(0)) + count(1) +
                                                          event("a b c d e", "50\t95\t")) +
                            sameBlocks(rootsFromTo(9, 16), info(completion(1)) + count(1) +
                                                               event("w x y z1 z2", "70\t")));
}

TEST(FastSearch, LookAheadStepAloneLeavesChainAndRootsAsTheyAreWithoutSupportedConflict) {
  const PhyloTreePtr ref = parseTree("(((A:1,B:1):1,C:1):1,(D:1,E:1):1);");
  const PhyloTreePtr gene = parseTree("(((A:1,C:1)80:1,B:1)85:1,(D:1,E:1)99:1);");
  const RootSides rootSides = tarnvel_test::rootSidesOf(*ref);
  CommonBipartCache cbByGroup;
  const GroupTextCache none;
  Roots roots{1, 3};
  GroupChain chain{{"F"}};
  ChainSupports supports{{{"F"}, {70}}};
  EXPECT_EQ(FindBipartFastLookolookFWD(*ref, *gene, roots, roots, cbByGroup, rootSides, none, none,
                                       "BP", 90, 0, 0, 100, false, chain, supports, 100, true),
            0);
  EXPECT_EQ(roots, Roots({1, 3}));
  EXPECT_EQ(chain, GroupChain({{"F"}}));
  EXPECT_EQ(supports.size(), 1u);
}

// ---- Multifurcations ---------------------------------------------------------------------

TEST(FastSearch, MultifurcationAtTheTopOfAGroupIsJudgedByTheCladesItJoins) {
  // {A, B, C, I} moved next to {F, G}; in the reference tree its top joins
  // three clades {A, B}, C and I. A strong gene split that keeps them whole
  // leaves the group removable; one that cuts {A, B} rejects it.
  const std::string ref = "((((A:1,B:1):1,C:1,I:1):3,D:1):1,E:1,((F:1,G:1):1,H:1):1);";
  const SearchRun keeps =
      runSearch(ref, "((((F:1,G:1)95:1,(((A:1,B:1)95:1,C:1)95:1,I:1)95:1)95:1,H:1)95:1,D:1,E:1);",
                0, nullptr, true);
  EXPECT_NE(keeps.output.find("Transfer found : A B C I\n"), std::string::npos);
  const SearchRun cuts =
      runSearch(ref, "((((F:1,G:1)95:1,(((A:1,C:1)95:1,B:1)95:1,I:1)95:1)95:1,H:1)95:1,D:1,E:1);",
                0, nullptr, true);
  EXPECT_NE(cuts.output.find("    Candidat fbip #1 (4 leaves)\n    isGroupOKToRM\n"
                             "      isQuartetBuenBPCheck #"),
            std::string::npos);
  EXPECT_NE(cuts.output.find("        resultat : 0\n      Quartet pas OK\n"), std::string::npos);
  EXPECT_EQ(cuts.output.find("Transfer found : A B C I"), std::string::npos);

  // A gene tree with three clades at the group's top asserts no grouping.
  const SearchRun gene =
      runSearch("((((A:1,B:1):1,C:1):1,D:1):1,E:1,(F:1,G:1):1);",
                "(((D:1,E:1)95:1,(A:1,B:1,C:1)95:1)95:1,F:1,G:1);", 0, nullptr, true);
  EXPECT_NE(gene.output.find("Transfer found : A B C\n"), std::string::npos);
}

// ---- Trace -------------------------------------------------------------------------------

TEST(FastSearchTrace, ShowsEveryStepOfASearchWithABifurcation) {
  // The quartet checks are numbered over the whole run.
  const std::uint32_t before = getQuartetCheckCount();
  const auto check = [before](std::uint32_t k) { return std::to_string(before + k); };
  const SearchRun run =
      runSearch("((((A:1,B:1):1,C:1):1,D:1):1,(E:1,(F:1,G:1):1):1);",
                "(((C:1,D:1)95:1,E:1)95:1,(G:1,(F:1,(A:1,B:1)95:1)95:1)95:1);", 0, nullptr, true);
  EXPECT_EQ(run.output,
            "ProcessTreeFastFWD\n"
            "  FindBipartFastFWD\n"
            "    Backbone currently has 7 leaves.\n"
            "    Candidat fbip #1 (2 leaves)\n"
            "    isGroupOKToRM\n"
            "      isQuartetBuenBPCheck #" +
                check(1) +
                "\n"
                "        groupe <=2 sp\n"
                "      areStatAgreeingSubtrees\n"
                "        R\xc3\xa9"
                "sultat: 1\n"
                "      Grp OK\n"
                "    Transfer found : A B\n"
                "    areStatAgreeingSubtrees\n"
                "      R\xc3\xa9"
                "sultat: 1\n"
                "    Conflict resolved.\n"
                "    Bifurcation (2 racines incompatibles)\n"
                "    FindBipartFastFWD\n"
                "      Backbone currently has 7 leaves.\n"
                "      Candidat fbip #2 (1 leaves)\n"
                "      isGroupOKToRM\n"
                "        isQuartetBuenBPCheck #" +
                check(2) +
                "\n"
                "          groupe <=2 sp\n"
                "        areStatAgreeingSubtrees\n"
                "          R\xc3\xa9"
                "sultat: 1\n"
                "        Grp OK\n"
                "      Transfer found : C\n"
                "      areStatAgreeingSubtrees\n"
                "        R\xc3\xa9"
                "sultat: 0\n"
                "      ProcessTreeFastFWD\n"
                "        FindBipartFastFWD\n"
                "          Backbone currently has 6 leaves.\n"
                "          Candidat fbip #1 (2 leaves)\n"
                "          isGroupOKToRM\n"
                "            isQuartetBuenBPCheck #" +
                check(3) +
                "\n"
                "              groupe <=2 sp\n"
                "            Pas de racines compatibles !\n"
                "          Candidat fbip #2 (1 leaves)\n"
                "          isGroupOKToRM\n"
                "            isQuartetBuenBPCheck #" +
                check(4) +
                "\n"
                "              groupe <=2 sp\n"
                "            areStatAgreeingSubtrees\n"
                "              R\xc3\xa9"
                "sultat: 1\n"
                "            Grp OK\n"
                "          Transfer found : D\n"
                "          areStatAgreeingSubtrees\n"
                "            R\xc3\xa9"
                "sultat: 0\n"
                "          ProcessTreeFastFWD\n"
                "            FindBipartFastFWD\n"
                "              Backbone currently has 5 leaves.\n"
                "              Candidat fbip #1 (2 leaves)\n"
                "              isGroupOKToRM\n"
                "                isQuartetBuenBPCheck #" +
                check(5) +
                "\n"
                "                  groupe <=2 sp\n"
                "                Pas de racines compatibles !\n"
                "              Candidat fbip #2 (1 leaves)\n"
                "              isGroupOKToRM\n"
                "                isQuartetBuenBPCheck #" +
                check(6) +
                "\n"
                "                  groupe <=2 sp\n"
                "                areStatAgreeingSubtrees\n"
                "                  R\xc3\xa9"
                "sultat: 1\n"
                "                Grp OK\n"
                "              Transfer found : E\n"
                "              areStatAgreeingSubtrees\n"
                "                R\xc3\xa9"
                "sultat: 1\n"
                "              Conflict resolved.\n");
}

TEST(FastSearchTrace, TheLevelComesBackAfterTheSearchAndAfterAnException) {
  OneTransferSearch trees;
  for (const std::string order : {"BP", "LG"}) {
    std::uint32_t after = 0;
    traceOf(
        [&] {
          try {
            trees.search(order, 1);
          } catch (const bpp::Exception&) {
          }
          after = debug::indent;
        },
        true, 3);
    EXPECT_EQ(after, 3u) << order;
  }
}

// ---- Remembered verdicts -----------------------------------------------------------------------

// A weak (50 to 79, one in three) or strong (90 to 100) support on every inner
// branch of `gene`; with `zeroLengths`, about one in three of them gets a
// zero length.
void drawSupports(PhyloTree& gene, bool zeroLengths, std::mt19937& rng) {
  for (bpp::Node* node : gene.getNodes()) {
    if (!node->hasFather() || node->getNumberOfSons() == 0)
      continue;
    const double support = rng() % 3 == 0 ? 50 + rng() % 30 : 90 + rng() % 11;
    node->setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(support));
    if (zeroLengths && rng() % 3 == 0)
      node->setDistanceToFather(0.0);
  }
}

// Without the trace the search remembers the verdicts of its checks; with
// it, every check is made as it comes. Both give the same events, on random
// small trees with weak and strong supports and some zero lengths, at every
// depth.
TEST(FastSearch, RememberedVerdictsGiveTheEventsOfChecksMadeOneByOne) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 120; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.supports = true;
    options.rooted = round % 2 == 0;
    Names names;
    for (size_t i = 0; i < 5 + rng() % 6; ++i)
      names.push_back(std::string(1, static_cast<char>('A' + i)));
    const PhyloTreePtr ref = tarnvel_test::randomTree(names, options, rng);
    const PhyloTreePtr gene = tarnvel_test::pruneAndRegraft(*ref, 1 + rng() % 3, options, rng);
    const bool zeros = rng() % 4 == 0;
    drawSupports(*gene, zeros, rng);
    const std::string refText = tarnvel_test::toNewick(*ref);
    const std::string geneText = tarnvel_test::toNewick(*gene);
    for (int depth = 0; depth <= 2; ++depth) {
      const SearchRun oneByOne = runSearch(refText, geneText, depth, nullptr, true);
      const SearchRun remembered = runSearch(refText, geneText, depth, nullptr, false);
      ASSERT_EQ(remembered.report, oneByOne.report) << refText << geneText << "depth " << depth;
    }
  }
}

// Levels that free their comparison while deeper levels run make it again
// for their further walks: with no budget (every level frees its own, the
// walk making it again each time) and with a budget that keeps them all, the
// search prints the same and records the same events as with its own, on
// random trees several transfers apart, at every depth.
TEST(FastSearch, ComparisonsFreedAndMadeAgainGiveTheSameSearch) {
  std::mt19937 rng(20261214);
  const size_t freeEvery = 0;
  const size_t keepEvery = static_cast<size_t>(-1);
  for (int round = 0; round < 40; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.supports = true;
    options.rooted = round % 2 == 0;
    Names names;
    for (size_t i = 0; i < 12 + rng() % 14; ++i)
      names.push_back("S" + std::to_string(i));
    const PhyloTreePtr ref = tarnvel_test::randomTree(names, options, rng);
    const PhyloTreePtr gene = tarnvel_test::pruneAndRegraft(*ref, 2 + rng() % 5, options, rng);
    drawSupports(*gene, false, rng);
    const std::string refText = tarnvel_test::toNewick(*ref);
    const std::string geneText = tarnvel_test::toNewick(*gene);
    for (int depth = 0; depth <= 2; ++depth) {
      const SearchRun usual = runSearch(refText, geneText, depth);
      const SearchRun freed = runSearch(refText, geneText, depth, nullptr, false, &freeEvery);
      const SearchRun kept = runSearch(refText, geneText, depth, nullptr, false, &keepEvery);
      ASSERT_EQ(freed.output, usual.output) << refText << geneText << "depth " << depth;
      ASSERT_EQ(freed.report, usual.report) << refText << geneText << "depth " << depth;
      ASSERT_EQ(kept.output, usual.output) << refText << geneText << "depth " << depth;
      ASSERT_EQ(kept.report, usual.report) << refText << geneText << "depth " << depth;
    }
  }
}

}  // namespace
