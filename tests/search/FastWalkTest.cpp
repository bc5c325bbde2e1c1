// The Fast search without look-ahead on small trees given inline: a group
// and its complement are judged on the two trees cut down to their species.
// Each search runs in an empty temporary folder and must leave no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"
#include "search/SearchTestHelpers.h"
#include "search/fast.h"
#include "support/ModelTestHelpers.h"
#include "support/OutputCapture.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Roots = std::vector<unsigned int>;
using tarnvel_test::parseTree;

// The arguments of one search that vary between tests.
struct SearchCase {
  std::string ref;
  std::string gene;
  int methodCode = 3;
  std::string methodOrder = "BP";
  double conflictThr = 90.0;
};

// What one search printed and recorded.
struct SearchResult {
  std::string printed;
  std::string report;
};

class FastWalkTest : public tarnvel_test::SearchInTempFolder {
 protected:

  // Runs the search from the top on `c.ref` against `c.gene` for `roots`
  // (every rooting when null) with the comparisons of `cbByGroup`; returns
  // what it printed and the events report of every rooting with the value
  // names. The search must leave no file and fill no tree cache.
  SearchResult search(const SearchCase& c, CommonBipartByGroup& cbByGroup,
                      const Roots* roots = nullptr) {
    const PhyloTreePtr ref = parseTree(c.ref);
    const PhyloTreePtr gene = parseTree(c.gene);
    AllRootsEvents events(*ref);
    TreeTextByGroup geneTreeByGroup;
    TreeTextByGroup refTreeByGroup;
    SearchResult result;
    {
      tarnvel_test::CoutCapture out;
      ProcessTreeFast(*ref, *gene, "no_alignment.phy", events, events.getMapBipartsRoots(),
                      roots != nullptr ? *roots : events.getRootNumbers(), gene->getLeavesNames(),
                      cbByGroup, geneTreeByGroup, refTreeByGroup, c.methodCode, c.methodOrder,
                      c.conflictThr, 0.0, 0.0, 100.0, 100.0);
      result.printed = out.text();
    }
    EXPECT_TRUE(geneTreeByGroup.empty());
    EXPECT_TRUE(refTreeByGroup.empty());
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    rootSides_ = events.getMapBipartsRoots();
    tarnvel_test::CoutCapture report;
    events.printMultiRootsEvents(events.getRootNumbers(), true, true, true, "");
    result.report = report.text();
    return result;
  }

  SearchResult search(const SearchCase& c, const Roots* roots = nullptr) {
    CommonBipartByGroup cbByGroup;
    return search(c, cbByGroup, roots);
  }
};

bool contains(const std::vector<unsigned int>& roots, unsigned int root) {
  return std::count(roots.begin(), roots.end(), root) > 0;
}

// One event's lines with the supports of the conflicts it resolves.
std::string event(const std::string& group, const std::vector<std::string>& supports) {
  std::string names;
  std::string values;
  for (std::size_t k = 0; k < supports.size(); ++k) {
    names += "BP" + std::to_string(k + 1) + "\t";
    values += supports[k] + "\t";
  }
  return "Stat_Dis_Sp : " + group + "\n" + names + "\nBps : " + values + "\n";
}

std::string transfers(int count) { return "Nb of transfers : " + std::to_string(count) + "\n"; }

const std::string NO_CONFLICT = "No statistically supported conflicting bipartition.\nEND.\n";

// {A,B} moved next to C: the one conflict ABC|DEF has support 95. {A,B}
// comes first (its branch has the largest length difference), then {C}.
const SearchCase MOVED_PAIR = {"((A:1,B:1):5,((C:1,D:1):1,(E:1,F:1):1):1);",
                               "(((C:1,(A:1,B:1)100:1)95:1,D:1)100:1,(E:1,F:1)100:1);"};

TEST_F(FastWalkTest, OneTransferRecordedWhereItCanBeOneTheOtherRootsGoOn) {
  // Without {A,B} or {C} the two trees agree: four and five species compared
  // with the same topology, no comparison kept. Under the rootings on A and
  // B, {A,B} cannot be a transfer; they go on to {C}.
  CommonBipartByGroup cbByGroup;
  SearchResult result = search(MOVED_PAIR, cbByGroup);
  EXPECT_EQ(result.printed, "");
  EXPECT_TRUE(cbByGroup.empty());
  const std::vector<unsigned int> onAOrB = rootingsOn({{"A"}, {"B"}});
  EXPECT_EQ(result.report, reportOf([&](unsigned int root) {
              return transfers(1) + event(contains(onAOrB, root) ? "C" : "A B", {"95"});
            }));

  // Searching those two rootings only gives them the same events.
  const Roots someRoots = {onAOrB[1], onAOrB[0]};
  result = search(MOVED_PAIR, &someRoots);
  EXPECT_EQ(result.report, reportOf([&](unsigned int root) {
              return contains(onAOrB, root) ? transfers(1) + event("C", {"95"}) : transfers(0);
            }));
}

// A moved next to C (conflicts AC|... at 97, ACD|... at 99) and E next to G
// (EG|... at 96, EGH|... at 98). {A} and {E} each resolve their two
// conflicts; {A} comes first by its branch-length difference, {C} resolves
// only AC although its difference is the largest.
SearchCase twoMoves(const std::string& eSupports) {
  return {"(((A:3,B:1):1,(C:5,D:1):1):1,((E:2,F:1):1,(G:1,H:1):1):1);",
          "((((A:1,C:1)97:1,D:1)99:1,B:1)100:1,(((E:1,G:1)" + eSupports + ":1,H:1)" +
              (eSupports == "96" ? "98" : eSupports) + ":1,F:1)100:1);"};
}
const Names WITHOUT_A = {"B", "C", "D", "E", "F", "G", "H"};

// The CommonBipart of two trees on the species without A: with the same
// topology, or with the supported conflict EG|BCDFH.
CommonBipart withoutA(bool conflicting) {
  const PhyloTreePtr ref = parseTree("((B:1,(C:1,D:1):1):1,((E:1,F:1):1,(G:1,H:1):1):1);");
  const PhyloTreePtr gene = parseTree(
      conflicting ? "((B:1,(C:1,D:1)100:1)100:1,((E:1,G:1)100:1,(F:1,H:1)100:1)100:1);"
                  : "((B:1,(C:1,D:1)100:1)100:1,((E:1,F:1)100:1,(G:1,H:1)100:1)100:1);");
  return CommonBipart(*ref, *gene, "ref", "gene");
}

TEST_F(FastWalkTest, RejectedComplementIsSearchedAtTheNextLevel) {
  // Without A the trees still conflict: the species without A are kept in
  // the comparisons and searched further, where {E} is taken. Without A and
  // E the trees agree.
  CommonBipartByGroup cbByGroup;
  const SearchResult result = search(twoMoves("96"), cbByGroup);
  EXPECT_EQ(result.printed, "");
  EXPECT_EQ(result.report, reportOf([](unsigned int) {
              return transfers(2) + event("A", {"97", "99"}) + event("E", {"96", "98"});
            }));
  ASSERT_EQ(cbByGroup.size(), 1u);
  EXPECT_EQ(cbByGroup.count(WITHOUT_A), 1u);
  EXPECT_EQ(cbByGroup.at(WITHOUT_A).getDiffBipart("gene").size(), 2u);
}

TEST_F(FastWalkTest, ASetComparedBeforeIsJudgedOnTheKeptComparison) {
  // With E's conflicts unsupported, the species without A are accepted on
  // their own comparison, which is kept; a later search reads it again.
  CommonBipartByGroup cbByGroup;
  const std::string first = search(twoMoves("50"), cbByGroup).report;
  const std::string onlyA =
      reportOf([](unsigned int) { return transfers(1) + event("A", {"97", "99"}); });
  EXPECT_EQ(first, onlyA);
  ASSERT_EQ(cbByGroup.count(WITHOUT_A), 1u);
  EXPECT_EQ(search(twoMoves("50"), cbByGroup).report, onlyA);

  // A kept comparison without conflict accepts the set even where its own
  // trees conflict.
  cbByGroup.clear();
  cbByGroup.emplace(WITHOUT_A, withoutA(false));
  EXPECT_EQ(search(twoMoves("96"), cbByGroup).report, onlyA);
  ASSERT_EQ(cbByGroup.size(), 1u);

  // A kept comparison with a supported conflict rejects it: the next level
  // finds no supported conflict in the trees cut down to it, says so and
  // records nothing more.
  cbByGroup.clear();
  cbByGroup.emplace(WITHOUT_A, withoutA(true));
  const SearchResult result = search(twoMoves("50"), cbByGroup);
  EXPECT_EQ(result.printed, NO_CONFLICT);
  EXPECT_EQ(result.report, onlyA);
}

TEST_F(FastWalkTest, NoSupportedConflictEndsTheLevel) {
  // The only conflict is below the threshold: the message, no event.
  SearchCase weak = MOVED_PAIR;
  weak.gene = "(((C:1,(A:1,B:1)100:1)50:1,D:1)100:1,(E:1,F:1)100:1);";
  SearchResult result = search(weak);
  EXPECT_EQ(result.printed, NO_CONFLICT);
  EXPECT_EQ(result.report, "No events to print. \n");

  // At the threshold it counts.
  weak.conflictThr = 50.0;
  result = search(weak);
  EXPECT_EQ(result.printed, "");
  EXPECT_NE(result.report.find(event("A B", {"50"})), std::string::npos);

  // The same trees: no conflict at all.
  const SearchCase same = {"((A:1,B:1):1,(C:1,D:1):1,E:1);",
                           "((A:2,B:1)100:1,(C:1,D:1)100:3,E:1);"};
  result = search(same);
  EXPECT_EQ(result.printed, NO_CONFLICT);
  EXPECT_EQ(result.report, "No events to print. \n");
}

TEST_F(FastWalkTest, SmallSetsNeedNoComparison) {
  // Four species: {A} is taken, its complement of three accepted as it is;
  // nothing is compared.
  CommonBipartByGroup cbByGroup;
  const SearchCase four = {"((A:1,B:1):1,(C:1,D:1):1);", "((A:1,C:1)100:1,(B:1,D:1)100:1);"};
  const SearchResult result = search(four, cbByGroup);
  EXPECT_EQ(result.printed, "");
  EXPECT_EQ(result.report,
            reportOf([](unsigned int) { return transfers(1) + event("A", {"100"}); }));
  EXPECT_TRUE(cbByGroup.empty());
}

TEST_F(FastWalkTest, CodeFourIgnoresSupports) {
  // Supports below the threshold count under code 4, each as 100.
  SearchCase weak = MOVED_PAIR;
  weak.gene = "(((C:1,(A:1,B:1)100:1)50:1,D:1)100:1,(E:1,F:1)100:1);";
  weak.methodCode = 4;
  weak.methodOrder = "none";
  const std::vector<unsigned int> onAOrB = [&] {
    search(weak);
    return rootingsOn({{"A"}, {"B"}});
  }();
  SearchResult result = search(weak);
  EXPECT_EQ(result.printed, "");
  EXPECT_EQ(result.report, reportOf([&](unsigned int root) {
              return transfers(1) + event(contains(onAOrB, root) ? "C" : "A B", {"100"});
            }));

  // Groups still go by the number of conflicts they resolve before their
  // branch-length difference: {A} (two conflicts) before {C} (one), at both
  // levels.
  SearchCase twoLevels = twoMoves("10");
  twoLevels.methodCode = 4;
  result = search(twoLevels);
  EXPECT_EQ(result.printed, "");
  EXPECT_EQ(result.report, reportOf([](unsigned int) {
              return transfers(2) + event("A", {"100", "100"}) + event("E", {"100", "100"});
            }));
}

TEST_F(FastWalkTest, OrderChoicesAndRefusals) {
  const std::string bpReport = search(MOVED_PAIR).report;

  // The branch-length order also puts {A,B}, then {C}, first here.
  SearchCase lengths = MOVED_PAIR;
  lengths.methodOrder = "LG";
  EXPECT_EQ(search(lengths).report, bpReport);

  // An unknown name under code 3 leaves no candidate.
  SearchCase unknownName = MOVED_PAIR;
  unknownName.methodOrder = "bp";
  const SearchResult result = search(unknownName);
  EXPECT_EQ(result.printed, "");
  EXPECT_EQ(result.report, "No events to print. \n");

  // "none" under code 3 and any code but 3 and 4 end the run on standard error.
  const auto failure = [&](int code, const std::string& order) {
    SearchCase refused = MOVED_PAIR;
    refused.methodCode = code;
    refused.methodOrder = order;
    return tarnvel_test::runFailureText([&] { search(refused); },
                                        tarnvel::RunFailure::Stream::Err);
  };
  EXPECT_EQ(failure(3, "none"), "No appropriate method order parameter... ");
  EXPECT_EQ(failure(1, "BP"), "Error: the search method code 1 is not known.");
  EXPECT_EQ(failure(5, "BP"), "Error: the search method code 5 is not known.");
}

}  // namespace
