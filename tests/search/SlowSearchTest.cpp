// The Slow search on trees where every set judged is small enough to need no
// tf run (at most three species, or four that split two and two), or is found
// in the caches. Each search runs in an empty temporary folder with an
// alignment that does not exist: a set judged on its sub-alignment would end
// the test with an exception, and no file may appear.
#include <Bpp/Exceptions.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"
#include "search/SearchTestHelpers.h"
#include "search/slow.h"
#include "support/ModelTestHelpers.h"
#include "support/OutputCapture.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Roots = std::vector<unsigned int>;
using tarnvel_test::parseTree;

// The caches as a test fills them: set -> p-value, reference tree, gene tree.
struct CachedSet {
  Names species;
  double p;
  std::string refTree;
  std::string geneTree;
};

// The arguments of one search that vary between tests.
struct SearchCase {
  std::string ref;
  std::string gene;
  std::vector<CachedSet> cached;
  int methodCode = 1;
  std::string methodOrder = "BP";
  double testThr = 0.05;
};

class SlowSearchTest : public tarnvel_test::SearchInTempFolder {
 protected:

  // Runs the search from the top on `c.ref` against `c.gene` for `roots`
  // (every rooting when null) and returns the events report of every rooting
  // with the value names, as the run prints it. The search itself must print
  // nothing and leave no file.
  std::string search(const SearchCase& c, const Roots* roots = nullptr) {
    const PhyloTreePtr ref = parseTree(c.ref);
    const PhyloTreePtr gene = parseTree(c.gene);
    AllRootsEvents events(*ref);
    ElwByGroup elwByGroup;
    TreeTextByGroup geneTreeByGroup;
    TreeTextByGroup refTreeByGroup;
    for (const CachedSet& set : c.cached) {
      elwByGroup[set.species] = set.p;
      refTreeByGroup[set.species] = set.refTree;
      geneTreeByGroup[set.species] = set.geneTree;
    }
    const ElwByGroup elwBefore = elwByGroup;
    {
      tarnvel_test::CoutCapture out;
      ProcessTree(*ref, *gene, "no_alignment.phy", "dna", "PHYLIP", events,
                  events.getMapBipartsRoots(), roots != nullptr ? *roots : events.getRootNumbers(),
                  gene->getLeavesNames(), elwByGroup, geneTreeByGroup, refTreeByGroup, c.methodCode,
                  c.methodOrder, 90.0, 0.0, 0.0, c.testThr, 100.0);
      EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(elwByGroup, elwBefore);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    rootSides_ = events.getMapBipartsRoots();
    tarnvel_test::CoutCapture report;
    events.printMultiRootsEvents(events.getRootNumbers(), true, true, true, "");
    return report.text();
  }
};

// One event's lines, the values of a complement small enough to need no test.
std::string smallComplementEvent(const std::string& group, int count) {
  return "Stat_Dis_Sp : " + group + "\nNB_SP=\t\nBps : " + std::to_string(count) + "\t\n";
}

// One event's lines, a complement judged from the caches (no values).
std::string cachedComplementEvent(const std::string& group) {
  return "Stat_Dis_Sp : " + group + "\n\nBps : \n";
}

std::string transfers(int count) { return "Nb of transfers : " + std::to_string(count) + "\n"; }

// A cached set whose trees no test reads.
CachedSet accepted(const Names& species) { return {species, 0.9, "", ""}; }

// {A,B} moved next to C; its branch has the largest length difference, so it
// comes first, then {C}. At that branch the reference joins the complement
// as the pairs C,D and E,F. The complement of {C} is in the caches.
const SearchCase MOVED_PAIR = {"((A:1,B:1):5,((C:1,D:1):1,(E:1,F:1):1):1);",
                               "(((C:1,(A:1,B:1)100:1)100:1,D:1)100:1,(E:1,F:1)100:1);",
                               {accepted({"A", "B", "D", "E", "F"})}};

TEST_F(SlowSearchTest, PairAcceptedWhereItCanBeATransferTheOtherRootsGoOn) {
  // {A,B} cannot be a transfer under the rootings on A and B, which go on
  // down the list to {C}.
  const std::string report = search(MOVED_PAIR);
  const unsigned int onA = rootingOn({"A"});
  const unsigned int onB = rootingOn({"B"});
  EXPECT_EQ(report, reportOf([&](unsigned int root) {
              if (root == onA || root == onB)
                return transfers(1) + cachedComplementEvent("C");
              return transfers(1) + smallComplementEvent("A B", 4);
            }));

  // Searching those two rootings only gives them the same events.
  const Roots someRoots = {onB, onA};
  const std::string partial = search(MOVED_PAIR, &someRoots);
  EXPECT_EQ(partial, reportOf([&](unsigned int root) {
              if (root == onA || root == onB)
                return transfers(1) + cachedComplementEvent("C");
              return transfers(0);
            }));
}

// {A,B,C,D} moved next to E, first by its branch-length difference, then
// {E}, {F}, {G}; the complement of {E} is in the caches.
SearchCase movedFour(const std::string& ref, const std::string& gene) {
  return {ref, gene, {accepted({"A", "B", "C", "D", "F", "G"})}};
}
const SearchCase FOUR_AS_PAIRS =
    movedFour("(((A:1,B:1):1,(C:1,D:1):1):5,((E:1,F:1):1,G:1):1);",
              "((E:1,((A:1,B:1)100:1,(C:1,D:1)100:1)100:1)100:1,(F:1,G:1)100:1);");
const SearchCase FOUR_AS_ONE_AND_THREE =
    movedFour("((A:1,(B:1,(C:1,D:1):1):1):5,((E:1,F:1):1,G:1):1);",
              "((E:1,(A:1,(B:1,(C:1,D:1)100:1)100:1)100:1)100:1,(F:1,G:1)100:1);");

TEST_F(SlowSearchTest, FourSpeciesNeedNoTestOnlyWhenJoinedAsTwoPairs) {
  // The report when {A,B,C,D} is accepted: it holds no rooting inside it;
  // those rootings go on to {E}.
  const auto acceptedFour = [&](const std::vector<Names>& insideSides) {
    std::vector<unsigned int> inside;
    for (const Names& side : insideSides)
      inside.push_back(rootingOn(side));
    return reportOf([&](unsigned int root) {
      if (std::count(inside.begin(), inside.end(), root) > 0)
        return transfers(1) + cachedComplementEvent("E");
      return transfers(1) + smallComplementEvent("A B C D", 3);
    });
  };

  // Joined as two pairs: no test.
  std::string report = search(FOUR_AS_PAIRS);
  EXPECT_EQ(report, acceptedFour({{"A"}, {"B"}, {"C"}, {"D"}, {"A", "B"}, {"C", "D"}}));

  // Joined as one and three, it is judged on its sub-alignment, which this
  // test does not have; from the caches it is accepted, or rejected and
  // every rooting goes on to {E}.
  EXPECT_THROW(search(FOUR_AS_ONE_AND_THREE), bpp::IOException);
  SearchCase cached = FOUR_AS_ONE_AND_THREE;
  cached.cached.push_back(accepted({"A", "B", "C", "D"}));
  report = search(cached);
  EXPECT_EQ(report, acceptedFour({{"A"}, {"B"}, {"C"}, {"D"}, {"C", "D"}, {"B", "C", "D"}}));
  cached.cached.back().p = 0.01;
  report = search(cached);
  EXPECT_EQ(report,
            reportOf([](unsigned int) { return transfers(1) + cachedComplementEvent("E"); }));
}

TEST_F(SlowSearchTest, ZeroBranchLengthsRejectAGroupInEitherTree) {
  // Every single species conflicts; the branches of A and C have length 0 in
  // the reference, that of B in the gene tree: the walk passes them over
  // although they come first, and {D} is taken under every rooting.
  const SearchCase zeroLengths = {
      "((A:0,B:1):1,(C:0,D:1):1);", "((A:1,C:1)100:1,(B:0,D:1)100:1);", {}};
  std::string report = search(zeroLengths);
  EXPECT_EQ(report,
            reportOf([](unsigned int) { return transfers(1) + smallComplementEvent("D", 3); }));

  // With lengths everywhere the first group is taken.
  const SearchCase allLengths = {
      "((A:1,B:1):1,(C:1,D:1):1);", "((A:1,C:1)100:1,(B:1,D:1)100:1);", {}};
  report = search(allLengths);
  EXPECT_EQ(report,
            reportOf([](unsigned int) { return transfers(1) + smallComplementEvent("A", 3); }));
}

// A moved next to B: {A} resolves every conflict and comes first. Its
// complement is in the caches with the trees a next level searches: there
// {E,F} has moved next to B, and its branch has the largest difference.
SearchCase movedSpecies(double cachedP) {
  return {"(((A:1,E:1):1,F:1):1,((B:1,C:1):1,D:1):1);",
          "((((A:1,B:1)100:1,C:1)100:1,D:1)100:1,(E:1,F:1)100:1);",
          {{{"B", "C", "D", "E", "F"},
            cachedP,
            "(E:1,F:1,((B:1,C:1):1,D:1):5);",
            "((B:1,(E:1,F:1)100:1)100:1,C:1,D:1);"},
           accepted({"C", "D", "E", "F"})}};
}

TEST_F(SlowSearchTest, RejectedComplementIsSearchedAtTheNextLevel) {
  // At the next level the sister of {E,F} is A, removed above: {E,F} can be
  // the transfer only under the rootings outside the clade of A, E and F.
  // The others go on to {B}, whose complement is in the caches.
  const std::string report = search(movedSpecies(0.01));
  std::vector<unsigned int> insideAEF;
  for (const Names& side : std::vector<Names>{{"A"}, {"E"}, {"F"}, {"A", "E"}})
    insideAEF.push_back(rootingOn(side));
  EXPECT_EQ(report, reportOf([&](unsigned int root) {
              const std::string above = transfers(2) + cachedComplementEvent("A");
              if (std::count(insideAEF.begin(), insideAEF.end(), root) > 0)
                return above + cachedComplementEvent("B");
              return above + smallComplementEvent("E F", 3);
            }));
}

TEST_F(SlowSearchTest, PValueMustExceedTheThreshold) {
  // At the threshold the complement is rejected and searched further; just
  // above it, accepted, and the search ends with {A}.
  EXPECT_NE(search(movedSpecies(0.05)).find("Stat_Dis_Sp : E F\n"), std::string::npos);
  const std::string report = search(movedSpecies(0.0500001));
  EXPECT_EQ(report,
            reportOf([](unsigned int) { return transfers(1) + cachedComplementEvent("A"); }));
}

TEST_F(SlowSearchTest, SameTopologiesRecordNothing) {
  const SearchCase same = {
      "((A:1,B:1):1,(C:1,D:1):1,E:1);", "((A:2,B:1)100:1,(C:1,D:1)100:3,E:1);", {}};
  EXPECT_EQ(search(same), "No events to print. \n");
}

TEST_F(SlowSearchTest, OrderChoices) {
  const std::string bpReport = search(MOVED_PAIR);

  // Code 2 takes the support order whatever the name.
  SearchCase codeTwo = MOVED_PAIR;
  codeTwo.methodCode = 2;
  codeTwo.methodOrder = "anything";
  EXPECT_EQ(search(codeTwo), bpReport);

  // An unknown name under code 1 leaves no candidate.
  SearchCase unknownName = MOVED_PAIR;
  unknownName.methodOrder = "bp";
  EXPECT_EQ(search(unknownName), "No events to print. \n");

  // The branch-length order also puts {A,B}, then {C}, first here.
  SearchCase lengths = MOVED_PAIR;
  lengths.methodOrder = "LG";
  EXPECT_EQ(search(lengths), bpReport);

  // "none" and unknown codes end the run on standard error.
  const auto failure = [&](int code, const std::string& order) {
    SearchCase refused = MOVED_PAIR;
    refused.methodCode = code;
    refused.methodOrder = order;
    return tarnvel_test::runFailureText([&] { search(refused); },
                                        tarnvel::RunFailure::Stream::Err);
  };
  EXPECT_EQ(failure(1, "none"), "No appropriate method order parameter... ");
  EXPECT_EQ(failure(0, "BP"), "Error: the search method code 0 is not known.");
}

}  // namespace
