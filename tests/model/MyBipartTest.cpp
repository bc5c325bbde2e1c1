/*
 * Tests MyBipart, built from a parsed tree, against hand-written tables of its bipartitions: for
 * each one the two leaf sides, the node id, the branch length and the support. A shared helper,
 * expectRows, checks every per-index accessor against one row per bipartition, so each tree test
 * only lists its expected rows. Further tests cover finding a group by its leaves, the messages
 * that end a run on missing supports, unknown groups or bad indices, copies that share one split
 * table, and trees that are refused.
 */
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <functional>

#include "model/MyBipart.h"
#include "model/RunFailure.h"
#include "support/ModelTestHelpers.h"

namespace {

using tarnvel::RunFailure;
using Sides = std::vector<std::vector<std::string>>;

using tarnvel_test::parseTree;
using tarnvel_test::runFailureText;

// One expected bipartition: both sides as leaf names in the order the accessors return them, the
// id of the node whose branch it is, and that branch's length.
struct Row {
  Sides sides;
  int nodeId;
  double length;
  double support;  // -1: none on the branch
};

// The sizes are checked with ASSERT first, so the loop never indexes past a shorter result. A side
// holding a single leaf marks the bipartition as trivial.
void expectRows(const MyBipart& bipart, const std::vector<Row>& rows) {
  ASSERT_EQ(bipart.getNumberOfBipartitions(), rows.size());
  const std::vector<double> lengths = bipart.get_lg_bipart();
  const auto sides = bipart.getMapBipart();
  ASSERT_EQ(lengths.size(), rows.size());
  ASSERT_EQ(sides.size(), rows.size());
  for (unsigned int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("bipartition " + std::to_string(i));
    EXPECT_EQ(sides.at(i), rows[i].sides);
    EXPECT_EQ(bipart.getBipartSides(i), rows[i].sides);
    EXPECT_EQ(bipart.getBipartNodeId(i), rows[i].nodeId);
    EXPECT_DOUBLE_EQ(lengths[i], rows[i].length);
    EXPECT_DOUBLE_EQ(bipart.getBipartBrLen(i), rows[i].length);
    // With noBP true the given default comes back on every row, even one whose branch carries a
    // support, such as 42 rather than 90 for ab|cd.
    EXPECT_DOUBLE_EQ(bipart.getBipartBP(i, true, 42), 42);
    if (rows[i].support >= 0) {
      EXPECT_DOUBLE_EQ(bipart.getBipartBP(i, false, 42), rows[i].support);
    }
    const bool trivial = rows[i].sides[0].size() == 1 || rows[i].sides[1].size() == 1;
    EXPECT_EQ(bipart.isTrivialBipartition(i), trivial);
  }
}

// The root's two branches form the one split ab|cd. It is listed once under node 2 with length 3
// and support 90, so cd's length 6 and support 60 never appear, and four leaves give five rows.
TEST(MyBipart, RootedTreeCountsTheTwoRootBranchesOnceWithTheFirstSonsLength) {
  const PhyloTreePtr tree = parseTree("((a:1,b:2)90:3,(c:4,d:5)60:6);");
  const MyBipart bipart(*tree);
  expectRows(bipart, {{{{"a"}, {"b", "c", "d"}}, 0, 1, -1},
                      {{{"b"}, {"a", "c", "d"}}, 1, 2, -1},
                      {{{"a", "b"}, {"c", "d"}}, 2, 3, 90},
                      {{{"c"}, {"a", "b", "d"}}, 3, 4, -1},
                      {{{"d"}, {"a", "b", "c"}}, 4, 5, -1}});
}

TEST(MyBipart, UnrootedTreeReadsTheBranchAboveTheNodeWhicheverSideIsItsClade) {
  // cde is the larger side, so side 0 is a, b; d, e hangs below a node that
  // is not the root: its length is 6 alone.
  const PhyloTreePtr tree = parseTree("(a:1,b:2,(c:4,(d:5,e:7)70:6)80:8);");
  const MyBipart bipart(*tree);
  // Here the side-0 clade a,b is not below node 6, yet the row takes node 6's own branch, with
  // length 8 and support 80.
  expectRows(bipart, {{{{"a"}, {"b", "c", "d", "e"}}, 0, 1, -1},
                      {{{"b"}, {"a", "c", "d", "e"}}, 1, 2, -1},
                      {{{"c"}, {"a", "b", "d", "e"}}, 2, 4, -1},
                      {{{"d"}, {"a", "b", "c", "e"}}, 3, 5, -1},
                      {{{"e"}, {"a", "b", "c", "d"}}, 4, 7, -1},
                      {{{"d", "e"}, {"a", "b", "c"}}, 5, 6, 70},
                      {{{"a", "b"}, {"c", "d", "e"}}, 6, 8, 80}});
}

// Seven leaves give 2*7-3 = 11 bipartitions, seven trivial and four inner, and all four accessors
// report that count.
TEST(MyBipart, ResolvedUnrootedTreeHasTwoNMinusThreeBipartitions) {
  const PhyloTreePtr tree = parseTree("((a:1,b:1):1,(c:1,d:1):1,((e:1,f:1):1,g:1):1);");
  const MyBipart bipart(*tree);
  EXPECT_EQ(bipart.getNumberOfBipartitions(), 11u);
  EXPECT_EQ(bipart.get_lg_bipart().size(), 11u);
  EXPECT_EQ(bipart.getMapBipart().size(), 11u);
  EXPECT_EQ(bipart.getBipartNodeIds().size(), 11u);
}

TEST(MyBipart, WhichBipartFindsAGroupInAnyOrderOnEitherSide) {
  const MyBipart bipart(*parseTree("(a:1,b:2,(c:4,(d:5,e:7):6):8);"));
  EXPECT_EQ(bipart.whichBipart({"e", "d"}), 5);
  EXPECT_EQ(bipart.whichBipart({"c", "a", "b"}), 5);  // side 1
  EXPECT_EQ(bipart.whichBipart({"b", "a"}), 6);
  EXPECT_EQ(bipart.whichBipart({"d"}), 3);
  EXPECT_EQ(bipart.whichBipart({"a", "c"}), -1);
  // A repeated name does not match the two-leaf side d,e.
  EXPECT_EQ(bipart.whichBipart({"d", "d"}), -1);
  EXPECT_EQ(bipart.whichBipart({"d", "e", "x"}), -1);
  // c,e,d is side 1 of bipartition 6 (ab|cde), so its length is that split's 8.
  EXPECT_DOUBLE_EQ(bipart.getBipartBrLen(std::vector<std::string>{"c", "e", "d"}), 8);
}

TEST(MyBipart, MissingSupportsAndUnknownGroupsEndTheRunWithTheirMessages) {
  // Ids: a0 b1 ab2 c3 d4 cd5 root6; ab carries 90, cd nothing.
  const MyBipart bipart(*parseTree("((a:1,b:2)90:3,(c:4,d:5):6);"));
  // The message gives the node id, then each side on its own line.
  EXPECT_EQ(runFailureText([&] { bipart.getBipartBP(0, false, 100); }),
            "MyBipart::getBipartBP. PB : No bp for the bipart defined by the node 0\n"
            "a\n"
            "b c d");
  // An index past the end fails whatever noBP says, with the library's text last.
  const std::string head = "MyBipart::getBipartBP(unsigned int bip)\n No bipart nb=9.\n";
  // The tail after the header comes from the library, so only the prefix and a non-empty remainder
  // are checked.
  for (bool noBP : {true, false}) {
    const std::string text = runFailureText([&] { bipart.getBipartBP(9, noBP, 100); });
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_GT(text.size(), head.size()) << text;
  }
  EXPECT_EQ(runFailureText([&] {
              bipart.getBipartBrLen(std::vector<std::string>{"a", "c"});
            }),
            "a c\n => No corresponding bipart to this bipart element ! ");
  EXPECT_EQ(runFailureText([&] {
              bipart.getBipartBP(std::vector<std::string>{"c", "a"}, true, 1);
            }),
            "c a\n => No corresponding bipart to this bipart element ! ");
  EXPECT_EQ(runFailureText([&] { bipart.getBipartBP(std::vector<std::string>{}, true, 1); }),
            "\n => No corresponding bipart to this bipart element ! ");
  EXPECT_DOUBLE_EQ(bipart.getBipartBP(std::vector<std::string>{"b", "a"}, false, 1), 90);
  // Five rows give valid indices 0 to 4, so the unsigned overload throws for 5.
  EXPECT_THROW(bipart.getBipartBrLen(5u), std::out_of_range);
}

TEST(MyBipart, PrintBipartWritesBothSidesAndBadIndicesEndTheRun) {
  const MyBipart bipart(*parseTree("((a:1,b:2):3,(c:4,d:5):6);"));
  testing::internal::CaptureStdout();
  bipart.printBipart(3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "c\na b d\n");

  const std::string printed = runFailureText([&] { bipart.printBipart(5); });
  EXPECT_EQ(printed.rfind("MyBipart::printBipart(unsigned int bip)\n", 0), 0u) << printed;
  EXPECT_GT(printed.size(), std::string("MyBipart::printBipart(unsigned int bip)\n").size());
  const std::string trivial = runFailureText([&] { bipart.isTrivialBipartition(5); });
  // printBipart on a bad index prints its own header, then exactly the text that
  // isTrivialBipartition fails with for the same index.
  EXPECT_EQ(printed, "MyBipart::printBipart(unsigned int bip)\n" + trivial);
}

// A default-built object has no bipartitions. After assignment both objects hold the same split
// table by address, and the copy keeps answering once the original and the tree are gone.
TEST(MyBipart, CopiesShareTheCloneAndAnswerAlike) {
  PhyloTreePtr tree = parseTree("((a:1,b:2)90:3,(c:4,d:5)60:6);");
  MyBipart copy;
  EXPECT_EQ(copy.getNumberOfBipartitions(), 0u);
  EXPECT_EQ(copy.whichBipart({"a"}), -1);
  {
    const MyBipart original(*tree);
    copy = original;
    EXPECT_EQ(&copy.getSplitTable(), &original.getSplitTable());
  }
  tree.reset();  // neither the given tree nor the first object is needed any more
  EXPECT_EQ(copy.getNumberOfBipartitions(), 5u);
  EXPECT_EQ(copy.whichBipart({"c", "d"}), 2);
  EXPECT_DOUBLE_EQ(copy.getBipartBP(2, false, 0), 90);
  const MyBipart second(copy);
  EXPECT_EQ(second.getMapBipart(), copy.getMapBipart());
  EXPECT_EQ(second.get_lg_bipart(), copy.get_lg_bipart());
}

TEST(MyBipart, RefusesMissingLengthsAndARootWithASingleSon) {
  EXPECT_THROW(MyBipart(*parseTree("((a:1,b):1,(c:1,d:1):1);")), bpp::NodeException);
  // A missing length is refused by the library as a NodeException, while a root with a single son
  // ends the run as a RunFailure.
  EXPECT_THROW(MyBipart(*parseTree("(((a:1,b:1):1,(c:1,d:1):1):1);")), RunFailure);
}

}  // namespace
