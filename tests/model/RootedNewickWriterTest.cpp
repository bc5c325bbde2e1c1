// The light re-rooting writer against the literal procedure: for every group
// the tree can be rooted on, newickText(*bppReRoot(tree, group)) and the
// writer must give the same bytes; for every group bppReRoot refuses, the
// writer must decline.
#include "model/RootedNewickWriter.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"
#include "model/SplitTable.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::parseTree;
using tarnvel_test::RandomTreeOptions;

// The literal text, or nothing when bppReRoot refuses the group.
std::optional<std::string> literalText(const PhyloTree& tree, const SplitTable& table,
                                       const SpeciesBitset& group) {
  try {
    return newickText(*bppReRoot(tree, table.toNames(group)));
  } catch (const tarnvel::RunFailure&) {
    return std::nullopt;
  }
}

// Compares the writer with the literal procedure on `group`; true when both
// rooted the tree.
bool expectSameText(RootedNewickWriter& writer, const PhyloTree& tree, const SplitTable& table,
                    const SpeciesBitset& group) {
  const std::optional<std::string> expected = literalText(tree, table, group);
  std::string text;
  const bool written = writer.write(group, text);
  EXPECT_EQ(written, expected.has_value());
  if (written && expected) {
    EXPECT_EQ(text, *expected);
  }
  return written && expected;
}

// Every side of every bipartition, both ways round; returns the number of
// rootings compared.
size_t expectSameTextOnEverySide(const PhyloTree& tree) {
  const SplitTable table = computeTreeSplits(tree).table;
  RootedNewickWriter writer(tree, table.getElementNames());
  EXPECT_TRUE(writer.isUsable());
  size_t compared = 0;
  for (size_t i = 0; i < table.getNumberOfBipartitions(); ++i) {
    SCOPED_TRACE("bipartition " + std::to_string(i));
    compared += expectSameText(writer, tree, table, table.getSide0(i)) ? 1 : 0;
    compared += expectSameText(writer, tree, table, table.getSide0(i).complement()) ? 1 : 0;
  }
  return compared;
}

// Supports on some branches only, and sometimes a support and a length on
// the root: what re-rooting leaves behind then shows in the text.
void scatterSupports(PhyloTree& tree, std::mt19937& rng) {
  for (bpp::Node* node : tree.getNodes())
    if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP) && rng() % 3 == 0)
      node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
  bpp::Node* root = tree.getRootNode();
  if (rng() % 2 == 0)
    root->setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(99));
  if (rng() % 2 == 0)
    root->setDistanceToFather(0.25);
}

TEST(RootedNewickWriter, SameTextAsTheLiteralReRootingOnRandomTrees) {
  std::mt19937 rng(303);
  size_t compared = 0;
  for (int round = 0; round < 400; ++round) {
    RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.lengths = rng() % 3 != 0;
    options.supports = rng() % 3 != 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    options.singleSonNodes = rng() % 8 == 0 ? 0.1 : 0.0;
    const size_t n = round < 4 ? 60 : 3 + rng() % 30;
    const std::vector<std::string> names = tarnvel_test::speciesNames(n);
    const PhyloTreePtr tree = rng() % 6 == 0 ? tarnvel_test::caterpillarTree(names, options, rng)
                                             : tarnvel_test::randomTree(names, options, rng);
    if (options.supports && rng() % 2 == 0)
      scatterSupports(*tree, rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    compared += expectSameTextOnEverySide(*tree);
    if (HasFailure())
      return;
  }
  EXPECT_GT(compared, 10000u);
}

TEST(RootedNewickWriter, DeclinesWhereTheLiteralReRootingRefusesAndAgreesElsewhere) {
  // Random groups: mostly no clade, refused by both; the clades among them
  // rooted by both.
  std::mt19937 rng(404);
  size_t rooted = 0;
  size_t refused = 0;
  for (int round = 0; round < 100; ++round) {
    RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.supports = true;
    options.multifurcation = rng() % 2 == 0 ? 0.4 : 0.0;
    const size_t n = 3 + rng() % 10;
    const PhyloTreePtr tree =
        tarnvel_test::randomTree(tarnvel_test::speciesNames(n), options, rng);
    const SplitTable table = computeTreeSplits(*tree).table;
    RootedNewickWriter writer(*tree, table.getElementNames());
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    for (int draw = 0; draw < 20; ++draw) {
      SpeciesBitset group(n);
      for (size_t p = 0; p < n; ++p)
        if (rng() % 3 == 0)
          group.set(p);
      (expectSameText(writer, *tree, table, group) ? rooted : refused) += 1;
    }
  }
  EXPECT_GT(rooted, 100u);
  EXPECT_GT(refused, 100u);
}

TEST(RootedNewickWriter, KeepsWhatBioppLeavesBehind) {
  struct Case {
    const char* tree;
    std::vector<std::string> group;
    const char* rooted;  // empty: only compared with the literal procedure
  };
  const Case cases[] = {
      // Pre-rooted next to B, the root's own support stays on the old root;
      // its length, on a tree without lengths, goes to B at unrooting.
      {"(A,B,(C,D)90)55;", {"A"}, "(((C,D)90,B)55,A);\n"},
      {"(A,B,(C,D)):0.5;", {"A"}, "(((C,D),B:0.5),A);\n"},
      {"(A,B,(C,D)):0.5;", {"C"}, ""},
      // A father whose son on the path has no support keeps its own.
      {"(A,B,((C,D),E))55;", {"C", "D"}, "((E,(B,A)55),(C,D));\n"},
      // Supports move along the reversed path; the first son keeps its own at
      // unrooting.
      {"((A:1,B:1)80:2,((C:1,D:1)70:1,E:1)60:3);", {"C", "D"}, ""},
      {"((A:1,B:1)80:2,((C:1,D:1)70:1,E:1)60:3);", {"A"}, ""},
      {"((A:1,B:1)80:2,((C:1,D:1)70:1,E:1)60:3)99:4;", {"E"}, ""},
      // Already rooted on the group's branch.
      {"((A:1,B:2):0.5,(C:1,D:1):0.5);", {"A", "B"}, "((D:1,C:1):0.5,(A:1,B:2):0.5);\n"},
      {"((A:1,B:2):0.5,(C:1,D:1):0.5);", {"C", "D"}, ""},
      // Numbers of every form, and their halves and sums.
      {"((A:1e-07,B:123456789)0.5:3.33333333,(C:0.1,D:2)1e-05:1,E:0);", {"B"}, ""},
      {"((A:1e-07,B:123456789)0.5:3.33333333,(C:0.1,D:2)1e-05:1,E:0);", {"A", "B"}, ""},
      // A multifurcating root and a multifurcation on the path.
      {"(A,B,C,(D,E,F,(G,H)40)30,I);", {"G", "H"}, ""},
      {"(A,B,C,(D,E,F,(G,H)40)30,I);", {"E"}, ""},
      // Two leaves, and a single-son node on the path.
      {"(A:1,B:2);", {"B"}, "(A:1,B:2);\n"},
      {"((A:1,B:1):1,((C:1,D:1):1):1,E:1);", {"C"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tree) + " on " + c.group.front());
    const PhyloTreePtr tree = parseTree(c.tree);
    const SplitTable table = computeTreeSplits(*tree).table;
    RootedNewickWriter writer(*tree, table.getElementNames());
    SpeciesBitset group;
    ASSERT_TRUE(table.toBits(c.group, group));
    std::string text;
    ASSERT_TRUE(writer.write(group, text));
    EXPECT_EQ(text, newickText(*bppReRoot(*tree, c.group)));
    if (*c.rooted != '\0') {
      EXPECT_EQ(text, c.rooted);
    }
  }
}

TEST(RootedNewickWriter, LeavesRepeatedOrForeignNamesToTheLiteralProcedure) {
  const PhyloTreePtr repeated = parseTree("((A,B),(A,C));");
  const SplitTable table = computeTreeSplits(*repeated).table;
  RootedNewickWriter writer(*repeated, table.getElementNames());
  EXPECT_FALSE(writer.isUsable());
  std::string text;
  EXPECT_FALSE(writer.write(table.getSide0(0), text));

  const PhyloTreePtr tree = parseTree("((A,B),(C,D));");
  EXPECT_FALSE(RootedNewickWriter(*tree, {"A", "B", "C", "X"}).isUsable());
  EXPECT_FALSE(RootedNewickWriter(*tree, {"A", "B", "C"}).isUsable());
  RootedNewickWriter usable(*tree, {"A", "B", "C", "D"});
  EXPECT_TRUE(usable.isUsable());
  // A group over another number of names.
  EXPECT_FALSE(usable.write(SpeciesBitset(5), text));
}

}  // namespace
