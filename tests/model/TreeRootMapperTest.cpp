#include "model/treeRootMapper.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include <Bpp/BppString.h>
#include <Bpp/Phyl/TreeTemplateTools.h>

#include "model/PhyloUtilities.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::parseTree;

unsigned int rootWithSide(const AllRootsEvents& events, const std::vector<std::string>& side) {
  const int found = events.getAllBiparts().findSide(side);
  EXPECT_GE(found, 0) << testing::PrintToString(side);
  return static_cast<unsigned int>(found);
}

struct MappingCase {
  std::vector<std::string> fullSide;
  std::vector<std::string> prunedSide;
};

void expectMapping(const char* fullNewick, const std::vector<std::string>& removed,
                   const std::vector<MappingCase>& cases) {
  const PhyloTreePtr full = parseTree(fullNewick);
  const PhyloTreePtr pruned = cutLeaves(*full, removed, false);
  const AllRootsEvents fullEvents(*full);
  const AllRootsEvents prunedEvents(*pruned);
  const auto rootMap = treeRootMapper(*full, *pruned, fullEvents, prunedEvents, {});
  EXPECT_EQ(rootMap.size(), fullEvents.getNbRoots());
  for (const MappingCase& c : cases)
    EXPECT_EQ(rootMap.at(rootWithSide(fullEvents, c.fullSide)),
              rootWithSide(prunedEvents, c.prunedSide))
        << testing::PrintToString(c.fullSide);
}

TEST(TreeRootMapper, OneLeafRemoved) {
  expectMapping("((A,B),K,(M,Z));", {"Z"},
                {{{"M"}, {"M"}},
                 {{"Z"}, {"M"}},
                 {{"M", "Z"}, {"M"}},
                 {{"A"}, {"A"}},
                 {{"B"}, {"B"}},
                 {{"K"}, {"K"}},
                 {{"A", "B"}, {"A", "B"}}});
}

TEST(TreeRootMapper, ACladeRemovedMapsEveryBranchAroundItToTheMergedBranch) {
  expectMapping("((A,B),((X,Y),C),D);", {"X", "Y"},
                {{{"X"}, {"C"}},
                 {{"Y"}, {"C"}},
                 {{"X", "Y"}, {"C"}},
                 {{"C"}, {"C"}},
                 {{"C", "X", "Y"}, {"C"}},
                 {{"A", "B"}, {"A", "B"}},
                 {{"D"}, {"D"}}});
}

TEST(TreeRootMapper, NothingRemovedGivesAnEmptyMap) {
  const PhyloTreePtr tree = parseTree("((A,B),(C,D));");
  const AllRootsEvents events(*tree);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(treeRootMapper(*tree, *tree, events, events, {0, 1}).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No events to print. \n");
}

// On random trees pruned of random species: every full rooting maps to a
// pruned rooting, and a rooting whose split survives the pruning maps to that
// same split of the kept species.
TEST(TreeRootMapper, SurvivingSplitsMapToThemselvesOnRandomTrees) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 60; ++round) {
    const size_t n = 6 + rng() % 30;
    tarnvel_test::RandomTreeOptions options;
    options.rooted = round % 2 == 0;
    const std::vector<std::string> names = tarnvel_test::speciesNames(n);
    const PhyloTreePtr full = tarnvel_test::randomTree(names, options, rng);
    std::vector<std::string> removed;
    for (const std::string& name : names)
      if (rng() % 3 == 0 && removed.size() + 4 < n)
        removed.push_back(name);
    if (removed.empty())
      removed.push_back(names[rng() % n]);
    const PhyloTreePtr pruned = cutLeaves(*full, removed, false);
    const AllRootsEvents fullEvents(*full);
    const AllRootsEvents prunedEvents(*pruned);
    const auto rootMap = treeRootMapper(*full, *pruned, fullEvents, prunedEvents, {});
    ASSERT_EQ(rootMap.size(), fullEvents.getNbRoots());

    const std::set<std::string> gone(removed.begin(), removed.end());
    for (const auto& entry : rootMap) {
      ASSERT_LT(entry.second, prunedEvents.getNbRoots()) << "full root " << entry.first;
      std::vector<std::string> keptSide;
      const auto sides = fullEvents.getAllBiparts().getSides(entry.first);
      for (const std::string& name : sides[0])
        if (gone.count(name) == 0)
          keptSide.push_back(name);
      if (keptSide.empty() || keptSide.size() == names.size() - gone.size())
        continue;
      EXPECT_EQ(prunedEvents.getAllBiparts().findSide(keptSide), static_cast<int>(entry.second))
          << tarnvel_test::toNewick(*full) << " root " << entry.first;
    }
  }
}

TEST(TreeRootMapper, MarksOfTheWorkingCopy) {
  const PhyloTreePtr tree = bppReRoot(*parseTree("((A,B),K,(M,Z));"), "A");
  mapSupprSpEvent(tree->getRootNode(), {"Z"});
  std::map<std::string, std::string> marks;
  for (const bpp::Node* node : tree->getNodes()) {
    const auto* mark = dynamic_cast<const bpp::BppString*>(node->getBranchProperty("RM"));
    ASSERT_NE(mark, nullptr);
    const std::vector<std::string> leaves = bpp::TreeTemplateTools::getLeavesNames(*node);
    if (leaves == std::vector<std::string>{"M", "Z"} || leaves == std::vector<std::string>{"Z", "M"})
      EXPECT_EQ(mark->toSTL(), "0");
    else if (leaves == std::vector<std::string>{"Z"})
      EXPECT_EQ(mark->toSTL(), "x");
    else
      EXPECT_EQ(mark->toSTL(), "1");
  }
  std::map<unsigned int, unsigned int> clades;
  equivalRMAncRMNodes(tree->getRootNode(), clades);
  ASSERT_EQ(clades.size(), 1u);
  EXPECT_EQ(tree->getNode(static_cast<int>(clades.begin()->first))->getName(), "Z");
}

}  // namespace
