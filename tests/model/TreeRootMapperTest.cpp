/*
 * Checks treeRootMapper, which sends each root of a full tree's AllRootsEvents, identified by a
 * bipartition, to a root of the same tree pruned of some species. Fixtures name full and pruned
 * roots by one side of their split, and expectMapping compares the map entry by entry. Random
 * checks require each surviving split to map to itself, and the map to equal the literal mapping
 * from the support library. Full trees and removed sets come from generators that cover many
 * shapes. The marks that mapSupprSpEvent leaves on a rerooted working copy are checked separately.
 */
#include "model/treeRootMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include <Bpp/BppString.h>
#include <Bpp/Phyl/TreeTemplateTools.h>

#include "model/PhyloUtilities.h"
#include "support/LiteralRootMapper.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::parseTree;

unsigned int rootWithSide(const AllRootsEvents& events, const std::vector<std::string>& side) {
  // findSide gives a negative number when no bipartition has this side. The failure is recorded,
  // but the cast still returns a value.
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
  // The pruned tree is cut the same way as in the run, with cutLeaves and false.
  const PhyloTreePtr pruned = cutLeaves(*full, removed, false);
  const AllRootsEvents fullEvents(*full);
  const AllRootsEvents prunedEvents(*pruned);
  const auto rootMap = treeRootMapper(*full, *pruned, fullEvents, prunedEvents, {});
  // Every full root must receive an entry.
  EXPECT_EQ(rootMap.size(), fullEvents.getNbRoots());
  for (const MappingCase& c : cases)
    EXPECT_EQ(rootMap.at(rootWithSide(fullEvents, c.fullSide)),
              rootWithSide(prunedEvents, c.prunedSide))
        << testing::PrintToString(c.fullSide);
}

TEST(TreeRootMapper, OneLeafRemoved) {
  // Removing Z merges Z's branch, M's branch and the (M,Z) branch into M's branch.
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
  // Removing the clade X,Y merges X, Y, (X,Y), C and (C,X,Y) into the single branch of C.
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
  // Here the pruned tree is the full tree itself, and listed roots 0 and 1 have nothing recorded,
  // hence the message.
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
      // Each target must be a valid root of the pruned tree.
      ASSERT_LT(entry.second, prunedEvents.getNbRoots()) << "full root " << entry.first;
      std::vector<std::string> keptSide;
      const auto sides = fullEvents.getAllBiparts().getSides(entry.first);
      for (const std::string& name : sides[0])
        if (gone.count(name) == 0)
          keptSide.push_back(name);
      // A side with no kept species, or with all of them, is no split of the pruned tree, so it
      // has no required target.
      if (keptSide.empty() || keptSide.size() == names.size() - gone.size())
        continue;
      EXPECT_EQ(prunedEvents.getAllBiparts().findSide(keptSide), static_cast<int>(entry.second))
          << tarnvel_test::toNewick(*full) << " root " << entry.first;
    }
  }
}

// A full tree for the comparison with the literal mapping: a random
// topology, a caterpillar, or two random halves of equal size under the root
// (where the smaller-side rule ties at the root's branch).
PhyloTreePtr fullTreeOfKind(int kind, size_t n, const tarnvel_test::RandomTreeOptions& options,
                            std::mt19937& rng) {
  const std::vector<std::string> names = tarnvel_test::speciesNames(n);
  // Below four leaves the halves would be too small, so a random tree is used instead.
  if (kind == 0 || n < 4)
    return tarnvel_test::randomTree(names, options, rng);
  if (kind == 1)
    return tarnvel_test::caterpillarTree(names, options, rng);
  std::vector<std::string> shuffled = names;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  const std::vector<std::string> first(shuffled.begin(), shuffled.begin() + n / 2);
  // Each half takes n/2 names, so for odd n the last shuffled name is left over.
  const std::vector<std::string> second(shuffled.begin() + n / 2, shuffled.begin() + n / 2 * 2);
  tarnvel_test::RandomTreeOptions halves = options;
  halves.rooted = true;
  const auto text = [&](const std::vector<std::string>& half) {
    std::string newick = newickText(*tarnvel_test::randomTree(half, halves, rng));
    // Keeps the text up to the last ')', dropping what follows it, and adds a root-branch length.
    // For example, (a,b); becomes (a,b):0.5.
    return newick.substr(0, newick.rfind(')') + 1) + (options.lengths ? ":0.5" : "");
  };
  std::string joined = "(" + text(first) + "," + text(second);
  // An unrooted tree gets a third root son: the left-over name, or a leaf named extra when n is
  // even.
  if (!options.rooted)
    joined += "," + (n % 2 == 1 ? shuffled.back() : std::string("extra")) +
              (options.lengths ? ":0.5" : "");
  else if (n % 2 == 1)
    joined = "(" + joined + ")" + (options.lengths ? ":0.5" : "") + "," + shuffled.back() +
             (options.lengths ? ":0.5" : "");
  return parseTree(joined + ");");
}

// The leaves below a random node other than the root.
std::vector<std::string> randomClade(const PhyloTree& tree, std::mt19937& rng) {
  const std::vector<const bpp::Node*> nodes = tree.getNodes();
  const bpp::Node* node = nullptr;
  // Draws again until the node has a father, so the root is never chosen.
  while (node == nullptr || !node->hasFather())
    node = nodes[rng() % nodes.size()];
  return bpp::TreeTemplateTools::getLeavesNames(*node);
}

// The species to remove, of many kinds: a random share of them, all but one
// to three, whole clades (one, several, or all but one clade), a clade with
// scattered species, or as many kept on each side of a branch (the pruned
// tree then has equal halves).
std::vector<std::string> removedOfKind(int kind, const PhyloTree& tree, std::mt19937& rng) {
  std::vector<std::string> names = tree.getLeavesNames();
  // Sorted before shuffling, so the draws do not depend on the order of getLeavesNames.
  std::sort(names.begin(), names.end());
  std::set<std::string> removed;
  std::vector<std::string> shuffled = names;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  switch (kind) {
    case 0:
    case 1:
    case 2: {
      const unsigned int percent[] = {10, 50, 90};
      for (const std::string& name : names)
        if (rng() % 100 < percent[kind])
          removed.insert(name);
      break;
    }
    case 3:
    case 4:
    case 5:
      // Kinds 3 to 5 keep the first 1, 2 or 3 shuffled names, capped at the number of names.
      removed.insert(shuffled.begin() + std::min<size_t>(names.size(), kind - 2), shuffled.end());
      break;
    case 6:
      for (const std::string& name : randomClade(tree, rng))
        removed.insert(name);
      break;
    case 7:
      // Three clades are drawn, and they may overlap or nest.
      for (int clade = 0; clade < 3; ++clade)
        for (const std::string& name : randomClade(tree, rng))
          removed.insert(name);
      break;
    case 8: {
      const std::vector<std::string> keptClade = randomClade(tree, rng);
      removed.insert(names.begin(), names.end());
      for (const std::string& name : keptClade)
        removed.erase(name);
      break;
    }
    case 9:
      for (const std::string& name : randomClade(tree, rng))
        removed.insert(name);
      for (const std::string& name : names)
        if (rng() % 5 == 0)
          removed.insert(name);
      break;
    default: {
      std::vector<std::string> inside = randomClade(tree, rng);
      std::set<std::string> outside(names.begin(), names.end());
      for (const std::string& name : inside)
        outside.erase(name);
      std::vector<std::string> rest(outside.begin(), outside.end());
      std::shuffle(inside.begin(), inside.end(), rng);
      std::shuffle(rest.begin(), rest.end(), rng);
      // Keeps between 1 and min(inside, rest) from each side; max guards the modulo when one side
      // is empty. With 3 inside and 5 outside, each is 1 to 3.
      const size_t each = 1 + rng() % std::max<size_t>(1, std::min(inside.size(), rest.size()));
      removed.insert(names.begin(), names.end());
      // If either side is empty nothing is kept, and the caller skips removing every species.
      for (size_t i = 0; i < each && i < inside.size() && i < rest.size(); ++i) {
        removed.erase(inside[i]);
        removed.erase(rest[i]);
      }
      break;
    }
  }
  return std::vector<std::string>(removed.begin(), removed.end());
}

// The map against the literal mapping, on full trees of every shape (rooted
// or not, multifurcations, caterpillars, equal halves, single-son nodes)
// pruned as the run prunes them, of species sets of every kind.
TEST(TreeRootMapper, SameMapAsTheLiteralMappingOnRandomTrees) {
  std::mt19937 rng(20261215);
  size_t compared = 0;
  size_t oneKept = 0;
  size_t fewKept = 0;
  size_t singleSons = 0;
  for (int round = 0; round < 160; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = round % 2 == 0;
    options.lengths = round % 3 != 1;
    options.supports = round % 4 == 0;
    options.multifurcation = round % 5 == 1 ? 0.3 : round % 5 == 2 ? 0.7 : 0.0;
    options.singleSonNodes = round % 7 == 3 ? 0.15 : 0.0;
    // Every tenth round uses 60 to 119 species, the others 2 to 41.
    const size_t n = round % 10 == 9 ? 60 + rng() % 60 : 2 + rng() % 40;
    // Shape kind cycles with the round: random, caterpillar, or equal halves.
    const PhyloTreePtr full = fullTreeOfKind(round % 3, n, options, rng);
    std::unique_ptr<AllRootsEvents> fullEvents;
    try {
      fullEvents.reset(new AllRootsEvents(*full));
    } catch (const tarnvel::RunFailure&) {
      continue;  // a root with a single son
    }
    for (int kind = 0; kind < 11; ++kind) {
      const std::vector<std::string> removed = removedOfKind(kind, *full, rng);
      // Skips removing nothing or every species.
      if (removed.empty() || removed.size() >= full->getNumberOfLeaves())
        continue;
      SCOPED_TRACE(tarnvel_test::toNewick(*full) + " less " + testing::PrintToString(removed));
      PhyloTreePtr pruned;
      if (removed.size() + 1 == full->getNumberOfLeaves()) {
        // The cut leaves two species at least: one alone is a tree of one node.
        const std::set<std::string> gone(removed.begin(), removed.end());
        for (const std::string& name : full->getLeavesNames())
          if (gone.count(name) == 0)
            pruned.reset(new PhyloTree(new bpp::Node(name)));
      } else {
        try {
          pruned = cutLeaves(*full, removed, false);
        } catch (const tarnvel::RunFailure&) {
          continue;  // the cut meets a single-son node
        }
      }
      const AllRootsEvents prunedEvents(*pruned);
      const auto fast = treeRootMapper(*full, *pruned, *fullEvents, prunedEvents, {});
      const auto literal =
          tarnvel_test::literalTreeRootMapper(*full, *pruned, *fullEvents, prunedEvents, {});
      // Maps must be equal as wholes, keys and targets alike.
      ASSERT_EQ(fast, literal);
      ++compared;
      oneKept += full->getNumberOfLeaves() - removed.size() == 1 ? 1 : 0;
      fewKept += full->getNumberOfLeaves() - removed.size() <= 3 ? 1 : 0;
      singleSons += options.singleSonNodes > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 1000u);
  EXPECT_GT(oneKept, 100u);
  EXPECT_GT(fewKept, 300u);
  EXPECT_GT(singleSons, 20u);
}

// Nothing removed, or nothing left: the same line printed and an empty map.
TEST(TreeRootMapper, NothingToMapAsTheLiteralMapping) {
  const PhyloTreePtr full = parseTree("((A:1,B:1):1,(C:1,D:1):1);");
  // Other has the same leaves and unrooted shape, written in another order, so nothing is removed
  // either way.
  const PhyloTreePtr other = parseTree("((D:1,C:1):1,(B:1,A:1):1);");
  const AllRootsEvents fullEvents(*full);
  const AllRootsEvents otherEvents(*other);
  for (const PhyloTree* pruned : {full.get(), other.get()}) {
    const AllRootsEvents& prunedEvents = pruned == full.get() ? fullEvents : otherEvents;
    testing::internal::CaptureStdout();
    const auto fast = treeRootMapper(*full, *pruned, fullEvents, prunedEvents, {0, 2});
    const std::string fastText = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const auto literal =
        tarnvel_test::literalTreeRootMapper(*full, *pruned, fullEvents, prunedEvents, {0, 2});
    // Both mappings must print the same text as well as return empty maps.
    EXPECT_EQ(fastText, testing::internal::GetCapturedStdout());
    EXPECT_EQ(fastText, "No events to print. \n");
    EXPECT_TRUE(fast.empty());
    EXPECT_TRUE(literal.empty());
  }
}

TEST(TreeRootMapper, MarksOfTheWorkingCopy) {
  // Rerooted on A before marking, as a working copy.
  const PhyloTreePtr tree = bppReRoot(*parseTree("((A,B),K,(M,Z));"), "A");
  mapSupprSpEvent(tree->getRootNode(), {"Z"});
  std::map<std::string, std::string> marks;
  for (const bpp::Node* node : tree->getNodes()) {
    const auto* mark = dynamic_cast<const bpp::BppString*>(node->getBranchProperty("RM"));
    // Every node, the root included, must carry an RM mark.
    ASSERT_NE(mark, nullptr);
    const std::vector<std::string> leaves = bpp::TreeTemplateTools::getLeavesNames(*node);
    // Per the expectations: the node whose leaves are exactly M and Z is marked 0, the removed
    // leaf Z is marked x, and every other node is marked 1. Either leaf order is accepted.
    if (leaves == std::vector<std::string>{"M", "Z"} || leaves == std::vector<std::string>{"Z", "M"})
      EXPECT_EQ(mark->toSTL(), "0");
    else if (leaves == std::vector<std::string>{"Z"})
      EXPECT_EQ(mark->toSTL(), "x");
    else
      EXPECT_EQ(mark->toSTL(), "1");
  }
  std::map<unsigned int, unsigned int> clades;
  equivalRMAncRMNodes(tree->getRootNode(), clades);
  // One entry is expected, keyed by the id of the node named Z.
  ASSERT_EQ(clades.size(), 1u);
  EXPECT_EQ(tree->getNode(static_cast<int>(clades.begin()->first))->getName(), "Z");
}

}  // namespace
