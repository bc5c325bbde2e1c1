/*
 * Checks AllRoots, which builds every rooting of a source tree. A tree with n leaves has 2n - 3
 * rootings, numbered from 0. The tests check the bipartition sides of each rooting, the splits
 * each rooted tree keeps, the rootings file text and its size against rootingsFileSize, the number
 * of the tree's own rooting, the bounds of getRootedTree, and outgroups read from a file. The
 * helpers unrootedSplits and supportDroppedByReRooting work out reference values from the tree
 * alone, so the checks do not depend on AllRoots. Refusals are compared through the exact text
 * that runFailureText captures.
 */
#include "model/AllRoots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Text/TextTools.h>

#include "e2e/ProcessRunner.h"
#include "model/PhyloUtilities.h"
#include "model/RootingsFileSize.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::parseTree;

using Sides = std::vector<std::vector<std::string>>;

// The unrooted splits of a tree, each as its sorted side without `anchor`.
std::set<std::vector<std::string>> unrootedSplits(const PhyloTree& tree) {
  // Sorting puts the smallest leaf name at all.front(). That leaf is the anchor that decides which
  // side of a split gets stored.
  std::vector<std::string> all = tree.getLeavesNames();
  std::sort(all.begin(), all.end());
  std::set<std::vector<std::string>> splits;
  for (const bpp::Node* node : tree.getNodes()) {
    // The root node has no branch above it, so it yields no split.
    if (!node->hasFather())
      continue;
    std::vector<std::string> below = bpp::TreeTemplateTools::getLeavesNames(*node);
    std::sort(below.begin(), below.end());
    // A lower side that holds the anchor is swapped for its complement. With leaves A to E, a node
    // above {A, B} is stored as {C, D, E}. This way the same split seen from two rootings maps to
    // one entry.
    if (std::binary_search(below.begin(), below.end(), all.front())) {
      std::vector<std::string> other;
      std::set_difference(all.begin(), all.end(), below.begin(), below.end(),
                          std::back_inserter(other));
      below = other;
    }
    // A branch whose lower side holds every leaf leaves an empty complement and splits nothing. In
    // a rooted tree, both root branches give the same split, and the set keeps it once.
    if (!below.empty())
      splits.insert(below);
  }
  return splits;
}

// The three trees have five leaves each: one rooted with lengths, one unrooted with lengths, one
// rooted without lengths. Each must give 2 x 5 - 3 = 7 rootings.
TEST(AllRoots, OneRootingPerBranchRootedOrNot) {
  for (const char* newick : {"((A:1,B:1):1,(C:1,(D:1,E:1):1):1);", "(A:1,B:1,(C:1,(D:1,E:1):1):1);",
                             "((A,B),(C,(D,E)));"}) {
    const AllRoots roots(*parseTree(newick));
    EXPECT_EQ(roots.getNbRoots(), 7u) << newick;
    EXPECT_EQ(roots.getRootNumbers(), (std::vector<unsigned int>{0, 1, 2, 3, 4, 5, 6}));
    for (unsigned int i = 0; i < roots.getNbRoots(); ++i) {
      const Sides sides = roots.getMapBipartsRoots().getSides(i);
      EXPECT_TRUE(std::is_sorted(sides[0].begin(), sides[0].end()));
      EXPECT_TRUE(std::is_sorted(sides[1].begin(), sides[1].end()));
      // Side 0 of each rooting is never larger than side 1, and the two sides together cover all
      // five leaves.
      EXPECT_LE(sides[0].size(), sides[1].size());
      EXPECT_EQ(sides[0].size() + sides[1].size(), 5u);
    }
  }
}

// The expected counts are 3, 5, 17 and 47 rootings for 3, 4, 9 and 25 leaves. Only odd sizes get
// branch lengths, so trees with and without lengths are both covered.
TEST(AllRoots, EveryRootedTreeKeepsTheSplitsAndIsRootedOnItsBipartition) {
  std::mt19937 rng(7);
  for (size_t n : {3u, 4u, 9u, 25u}) {
    for (bool rooted : {true, false}) {
      tarnvel_test::RandomTreeOptions options;
      options.rooted = rooted;
      options.lengths = n % 2 == 1;
      const PhyloTreePtr tree = tarnvel_test::randomTree(tarnvel_test::speciesNames(n), options, rng);
      const AllRoots roots(*tree);
      ASSERT_EQ(roots.getNbRoots(), 2 * n - 3);
      const auto expectedSplits = unrootedSplits(*tree);
      const auto trees = roots.getMapTrees();
      for (unsigned int i = 0; i < roots.getNbRoots(); ++i) {
        const PhyloTree& rootedTree = *trees.at(i);
        EXPECT_EQ(unrootedSplits(rootedTree), expectedSplits);
        ASSERT_TRUE(rootedTree.isRooted());
        // The root's son 1 is the one compared with side 0 of the rooting's bipartition. Its leaf
        // names are sorted because the sides are sorted.
        std::vector<std::string> firstSon =
            bpp::TreeTemplateTools::getLeavesNames(*rootedTree.getRootNode()->getSon(1));
        std::sort(firstSon.begin(), firstSon.end());
        EXPECT_EQ(firstSon, roots.getMapBipartsRoots().getSides(i)[0]) << "the outgroup is side 0";
      }
    }
  }
}

// Only some branches carry a length here (B and the (A,B) branch lack one), which AllRoots refuses
// at construction.
TEST(AllRoots, PartialBranchLengthsEndTheRun) {
  EXPECT_EQ(tarnvel_test::runFailureText([] { AllRoots(*parseTree("((A:1,B),(C:1,D:1):1);")); }),
            "Could not execute due to a source tree with missing branch lengths \n(reminder: a "
            "source tree must either have no branch length, either length for all branches");
}

TEST(AllRoots, PrintAllRootsToOutputOneFileOrOneFilePerRooting) {
  tarnvel_test::TempDir dir;
  const AllRoots roots(*parseTree("((A,B),C);"));
  ASSERT_EQ(roots.getNbRoots(), 3u);
  testing::internal::CaptureStdout();
  // An empty file name writes to standard output: one Newick line per rooting and no header lines.
  roots.printAllRoots("", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "((C,B),A);\n((C,A),B);\n((B,A),C);\n");

  const std::string file = (dir.path() / "roots").string();
  // With a file name, each rooting gets a header line "****** Tree i *****" in the one file.
  roots.printAllRoots(file, false);
  EXPECT_EQ(tarnvel_test::readFile(file),
            "****** Tree 0 *****\n((C,B),A);\n****** Tree 1 *****\n((C,A),B);\n"
            "****** Tree 2 *****\n((B,A),C);\n");
  // Passing true writes one file per rooting, named file + "_root_" + i. This call leaves
  // roots_root_0 to roots_root_2, which the directory listing below expects.
  roots.printAllRoots(file, true);
  EXPECT_EQ(tarnvel_test::readFile(file + "_root_2"), "((B,A),C);\n");

  // A file that cannot be written ends the run with the cause, on standard
  // error, and leaves nothing beside it.
  const struct {
    std::string file;
    std::string cause;
  } failures[] = {{(dir.path() / "no/such/dir").string(), "No such file or directory"},
                  {"/dev/full", "No space left on device"}};
  for (const auto& failure : failures) {
    EXPECT_EQ(tarnvel_test::runFailureText([&] { roots.printAllRoots(failure.file, false); },
                                           tarnvel::RunFailure::Stream::Err),
              "Error: could not write the rootings file \"" + failure.file +
                  "\": " + failure.cause + ".");
  }
  // Only the four files written by the successful calls may be in the directory.
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"roots", "roots_root_0", "roots_root_1", "roots_root_2"}));
}

// The rootings file against the literal text of each rooted tree, on trees of
// every kind, repeated leaf names included (written through Bio++ then).
TEST(AllRoots, RootingsFileHoldsTheLiteralTextOfEveryRootedTree) {
  tarnvel_test::TempDir dir;
  const std::string file = (dir.path() / "roots").string();
  std::mt19937 rng(11);
  std::vector<PhyloTreePtr> trees;
  // The repeated leaf A takes the Bio++ writing path.
  trees.push_back(parseTree("((A:1,B:1)70:1,(A:1,C:1)80:1);"));
  for (int round = 0; round < 12; ++round) {
    tarnvel_test::RandomTreeOptions options;
    // The rounds cycle through rooted or not, lengths, supports and multifurcation, so the
    // combinations vary. Leaf counts run 3, 7, ..., 47.
    options.rooted = round % 2 == 0;
    options.lengths = round % 3 != 2;
    options.supports = round % 4 != 3;
    options.multifurcation = round % 5 == 0 ? 0.3 : 0.0;
    trees.push_back(
        tarnvel_test::randomTree(tarnvel_test::speciesNames(3 + 4 * round), options, rng));
  }
  for (const PhyloTreePtr& tree : trees) {
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    const AllRoots roots(*tree);
    std::string expected;
    std::string alone;
    for (unsigned int i = 0; i < roots.getNbRoots(); ++i) {
      // The expected text comes from newickText on each rooted tree, with the same header format
      // that printAllRoots writes.
      const std::string text = newickText(*roots.getRootedTree(static_cast<int>(i)));
      expected += "****** Tree " + std::to_string(i) + " *****\n" + text;
      alone += text;
    }
    roots.printAllRoots(file, false);
    EXPECT_EQ(tarnvel_test::readFile(file), expected);
    testing::internal::CaptureStdout();
    roots.printAllRoots("", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), alone);
    // At least one rooting exists, so last does not wrap below 0.
    const unsigned int last = roots.getNbRoots() - 1;
    roots.printAllRoots(file, true);
    EXPECT_EQ(tarnvel_test::readFile(file + "_root_" + std::to_string(last)),
              newickText(*roots.getRootedTree(static_cast<int>(last))));
  }
}

// The support that re-rooting drops in most rootings, which the computed size
// counts in every one: that of the root of an unrooted tree, or of the first
// inner son of a rooted root.
std::string supportDroppedByReRooting(const PhyloTree& tree) {
  // The carrier is the root itself unless the root has exactly two sons. In that case it is son 0
  // if that son is inner, otherwise son 1.
  const bpp::Node* root = tree.getRootNode();
  const bpp::Node* carrier = root;
  if (root->getNumberOfSons() == 2)
    carrier = root->getSon(0)->getNumberOfSons() > 0 ? root->getSon(0) : root->getSon(1);
  // A leaf carrier, or one with no bootstrap property, drops nothing, so the allowance is the
  // empty string.
  if (carrier->getNumberOfSons() == 0 || !carrier->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
    return "";
  // The support is formatted with TextTools::toString. The length of this text is the per-rooting
  // allowance checked in the size test.
  return bpp::TextTools::toString(dynamic_cast<const bpp::Number<double>*>(
                                      carrier->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
                                      ->getValue());
}

// The size computed from the tree against the size of the rootings file
// written, on trees of every kind: the same, or above it by at most the
// dropped support in each rooting.
TEST(AllRoots, RootingsFileSizeComputedFromTheTreeIsTheSizeWritten) {
  tarnvel_test::TempDir dir;
  const std::string file = (dir.path() / "roots").string();
  std::vector<PhyloTreePtr> trees;
  // The fixed trees cover two leaves, missing lengths, zero lengths, lengths near the double
  // range, long names, a support on the root, and a twelve-leaf star.
  for (const char* newick :
       {"(A:1,B:2);", "(A,B);", "((A:1,B:2):3,C:4);", "(A:0.1,B:0.2,C:0.3);", "((A,B)70,(C,D)80);",
        "((A:0,B:0):0,(C:0,D:0):0);", "(A:1e-07,B:3e+300,(C:1.5,D:7):1e300);",
        "((A:123456789,B:0.000123457):98765.4,(C:2,D:3)50:0.3,E:1)99;",
        "(((A:0.3,B:0.1)5:0.7,C:1e-05)100:0.25,(D:0.5,E:0.5)0.5:0.5);",
        "((Alpha_species_with_a_long_name:1,B:1):1,((C:1,D:1,E:1,F:1):1,G:1):1);",
        "(A:1,(B:2,C:3):0.1);", "(A,B,C,D,E,F,G,H,I,J,K,L);"})
    trees.push_back(parseTree(newick));
  std::mt19937 rng(53);
  for (int round = 0; round < 120; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = round % 2 == 0;
    options.lengths = round % 3 != 2;
    options.supports = round % 4 >= 2;
    options.multifurcation = round % 5 == 0 ? 0.4 : (round % 5 == 1 ? 0.1 : 0.0);
    // There are 120 random rounds with 3 to 62 species. In the rounds where round % 7 == 3, a
    // caterpillar is drawn instead.
    const std::vector<std::string> names = tarnvel_test::speciesNames(3 + rng() % 60);
    trees.push_back(round % 7 == 3 ? tarnvel_test::caterpillarTree(names, options, rng)
                                   : tarnvel_test::randomTree(names, options, rng));
  }
  // Over ten and a hundred rootings, for the widths of the root numbers.
  for (size_t n : {6u, 7u, 51u, 52u, 120u}) {
    tarnvel_test::RandomTreeOptions options;
    options.supports = true;
    trees.push_back(tarnvel_test::randomTree(tarnvel_test::speciesNames(n), options, rng));
  }
  for (const PhyloTreePtr& tree : trees) {
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    const AllRoots roots(*tree);
    roots.printAllRoots(file, false);
    const std::uintmax_t written = std::filesystem::file_size(file);
    const std::uintmax_t computed = rootingsFileSize(*tree);
    // The computed size must never fall below the written one.
    EXPECT_GE(computed, written);

    // The surplus is bounded by one dropped support per rooting. For example, 7 rootings with a
    // dropped support "99" allow up to 14 extra bytes.
    EXPECT_LE(computed, written + roots.getNbRoots() * supportDroppedByReRooting(*tree).size());
  }
}

TEST(AllRoots, NumberOfTheTreesOwnRooting) {
  struct Case {
    const char* newick;
    int expected;
    const char* printed;
  };
  const Case cases[] = {
      {"((A,B),(C,D,E));", -3, "Outgroup species: A B\nCorresponding Root : "},
      {"((D,E,A),(C,B,F));", -2, "Outgroup species: D E A\nCorresponding Root : "},
      {"(A,B,(C,D));", -1, "Tree is unrooted !!! \n"},
  };
  for (const Case& c : cases) {
    const AllRoots roots(*parseTree(c.newick));
    int expected = c.expected;
    if (expected == -2)  // the root's branch: the side {A, D, E}
      expected = roots.getMapBipartsRoots().findSide({"A", "D", "E"});
    if (expected == -3)  // the root's branch: the side {A, B}
      expected = roots.getMapBipartsRoots().findSide({"A", "B"});
    // This only checks that the markers -2 and -3 were replaced by a lookup.
    ASSERT_GE(expected, -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(roots.getNumRootedTree(true), expected) << c.newick;
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only the start of the output is compared, because the root number follows it.
    EXPECT_EQ(printed.substr(0, std::string(c.printed).size()), c.printed);
  }
  testing::internal::CaptureStdout();
  // For an unrooted tree the notice is printed even when the argument is false.
  EXPECT_EQ(AllRoots(*parseTree("(A,B,(C,D));")).getNumRootedTree(false), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tree is unrooted !!! \n");
}

// On random rooted trees, plain or not (multifurcations, single-son nodes,
// repeated names), the number found is the first whose side 0 or side 1
// holds the outgroup's species; copies share the root sides.
TEST(AllRoots, NumberOfTheTreesOwnRootingOnRandomTrees) {
  std::mt19937 rng(31);
  std::vector<PhyloTreePtr> trees;
  // These three trees add a repeated name A, a single-son node above B, and a single-son node
  // above (A,B).
  trees.push_back(parseTree("((A,B),(A,C));"));
  trees.push_back(parseTree("((A,(B)),(C,D));"));
  trees.push_back(parseTree("(((A,B)),(C,D));"));
  for (int round = 0; round < 80; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.multifurcation = round % 4 == 1 ? 0.4 : 0.0;
    options.singleSonNodes = round % 5 == 2 ? 0.2 : 0.0;
    const std::vector<std::string> names = tarnvel_test::speciesNames(2 + rng() % 30);
    trees.push_back(round % 3 == 0 ? tarnvel_test::caterpillarTree(names, options, rng)
                                   : tarnvel_test::randomTree(names, options, rng));
  }
  for (const PhyloTreePtr& tree : trees) {
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    // Trees whose root does not have exactly two sons are skipped.
    if (tree->getRootNode()->getNumberOfSons() != 2)
      continue;
    const AllRoots roots(*tree);
    const bpp::Node* root = tree->getRootNode();
    std::vector<std::string> outgroup = bpp::TreeTemplateTools::getLeavesNames(*root->getSon(0));
    const std::vector<std::string> second =
        bpp::TreeTemplateTools::getLeavesNames(*root->getSon(1));
    // The smaller son is taken as the outgroup. When the sizes are equal, son 0 is kept.
    if (second.size() < outgroup.size())
      outgroup = second;
    std::sort(outgroup.begin(), outgroup.end());
    // Repeated names collapse to one, so the group can match a side, which lists each species
    // once.
    outgroup.erase(std::unique(outgroup.begin(), outgroup.end()), outgroup.end());
    const AllRoots copy = roots;
    EXPECT_EQ(roots.getNumRootedTree(false), copy.getMapBipartsRoots().findSide(outgroup));
    // Comparing addresses shows that the copy refers to the very same bipartition object as the
    // original.
    EXPECT_EQ(&copy.getAllBiparts(), &roots.getAllBiparts());
  }
}

TEST(AllRoots, RootedTreeOnRequestAndItsBounds) {
  const AllRoots roots(*parseTree("((A:1,B:2):0.5,(C:1,D:1):0.5);"));
  const unsigned int ab = static_cast<unsigned int>(roots.getMapBipartsRoots().findSide({"A", "B"}));
  // The rooting on {A, B} writes the {D, C} side first. It splits the 1-long root branch into two
  // halves of 0.5.
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*roots.getRootedTree(static_cast<int>(ab))),
            "((D:1,C:1):0.5,(A:1,B:2):0.5);\n");
  // Four leaves give five rootings, numbered 0 to 4, so 6 and -1 lie outside.
  EXPECT_EQ(tarnvel_test::runFailureText([&] { roots.getRootedTree(6); }),
            "AllRoots::getRootedTree(int num) : the provided root number does not compute. ");
  EXPECT_EQ(tarnvel_test::runFailureText([&] { roots.getRootedTree(-1); }),
            "AllRoots::getRootedTree(int num) : the provided root number does not compute. ");
}

TEST(AllRoots, OutgroupsFromAFile) {
  tarnvel_test::TempDir dir;
  // The file has four lines: "A B", "X", an empty line, and "C D E Z". The printed count of 3
  // shows the empty line is not counted.
  const std::string file = dir.write("outgroups.txt", "A B\nX\n\nC D E Z\n");
  testing::internal::CaptureStdout();
  AllRoots roots(*parseTree("((A,B),(C,(D,E)));"), file, "ignored");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Nb of outgroups : 3\n");
  testing::internal::CaptureStdout();
  roots.printOutgroups();
  const std::string printed = testing::internal::GetCapturedStdout();
  // {A, B} and {C, D, E} are the same split: both outgroups find its number.
  const int ab = roots.getMapBipartsRoots().findSide({"A", "B"});
  EXPECT_EQ(roots.getNumRootOutgroups(), (std::vector<int>{ab, ab}));
  EXPECT_EQ(printed, "Outgroup 0 => Root " + std::to_string(ab) + "\nA B\nOutgroup 1 => Root " +
                         std::to_string(ab) + "\nX\n");

  // Built without any outgroup or file, so asking for outgroup root numbers fails.
  AllRoots none(*parseTree("((A,B),(C,(D,E)));"));
  EXPECT_EQ(tarnvel_test::runFailureText([&] { none.getNumRootOutgroups(); }),
            "AllRoots::getNumRootOutgroups()\nNo outgroup or file was specified. ");
  testing::internal::CaptureStdout();
  // A file that does not exist gives zero outgroups rather than a failure.
  none.extractOutgroups((dir.path() / "missing").string(), " ");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Nb of outgroups : 0\n");
}

}  // namespace
