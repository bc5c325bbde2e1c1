// The plain Fast walk and the Fast search with look-ahead at depth 0 take the
// candidates in the same order and accept a group on the same two trees: on
// scenarios where every accepted group leaves trees that agree, and where the
// look-ahead search's own checks accept what the plain walk accepts, both
// record the same events.
#include <gtest/gtest.h>

#include <string>

#include "model/RootEvents.h"
#include "search/fast.h"
#include "search/fastFWD.h"
#include "support/ModelTestHelpers.h"
#include "support/OutputCapture.h"

namespace {

using tarnvel_test::parseTree;

std::string reportOf(const AllRootsEvents& events) {
  tarnvel_test::CoutCapture report;
  events.printMultiRootsEvents(events.getRootNumbers(), true, false, true, "");
  return report.text();
}

std::string plainWalk(const std::string& refNewick, const std::string& geneNewick) {
  const PhyloTreePtr ref = parseTree(refNewick);
  const PhyloTreePtr gene = parseTree(geneNewick);
  AllRootsEvents events(*ref);
  CommonBipartByGroup cbByGroup;
  TreeTextByGroup geneTrees, refTrees;
  {
    tarnvel_test::CoutCapture quiet;
    ProcessTreeFast(*ref, *gene, "aln.phy", events, events.getMapBipartsRoots(),
                    events.getRootNumbers(), gene->getLeavesNames(), cbByGroup, geneTrees,
                    refTrees, 3, "BP", 90, 0, 0, 100, 100);
  }
  return reportOf(events);
}

std::string lookAheadAtDepthZero(const std::string& refNewick, const std::string& geneNewick) {
  const PhyloTreePtr ref = parseTree(refNewick);
  const PhyloTreePtr gene = parseTree(geneNewick);
  AllRootsEvents events(*ref);
  CommonBipartCache cbByGroup;
  const GroupTextCache geneTrees, refTrees;
  {
    tarnvel_test::CoutCapture quiet;
    ProcessTreeFastFWD(*ref, *gene, "aln.phy", events, events.getMapBipartsRoots(),
                       events.getRootNumbers(), gene->getLeavesNames(), cbByGroup, geneTrees,
                       refTrees, "BP", 90, 0, 0, 100, 0, 0, 100);
  }
  return reportOf(events);
}

TEST(FastWalks, AgreeOnTransfersWhoseRemovalLeavesAgreeingTrees) {
  struct Case {
    const char* name;
    const char* ref;
    const char* gene;
    const char* someBlock;  // a piece of the expected report
  };
  const Case cases[] = {
      {"a pair moved", "((A:1,B:1):5,((C:1,D:1):1,(E:1,F:1):1):1);",
       "(((C:1,(A:1,B:1)100:1)95:1,D:1)100:1,(E:1,F:1)100:1);",
       "Nb of transfers : 1\nStat_Dis_Sp : A B\nBps : 95\t\n"},
      {"two single species moved", "(((A:3,B:1):1,(C:5,D:1):1):1,((E:2,F:1):1,(G:1,H:1):1):1);",
       "((((A:1,C:1)97:1,D:1)99:1,B:1)100:1,(((E:1,G:1)96:1,H:1)98:1,F:1)100:1);",
       "Nb of transfers : 2\n"},
      {"no supported conflict", "((A:1,B:1):1,(C:1,D:1):1,E:1);",
       "((A:1,C:1)50:1,(B:1,D:1)60:1,E:1);", "No events to print. \n"},
  };
  for (const Case& c : cases) {
    const std::string plain = plainWalk(c.ref, c.gene);
    EXPECT_EQ(lookAheadAtDepthZero(c.ref, c.gene), plain) << c.name;
    EXPECT_NE(plain.find(c.someBlock), std::string::npos) << c.name << "\n" << plain;
  }
}

}  // namespace
