#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "model/PhyloUtilities.h"
#include "model/SplitTable.h"
#include "support/LiteralCutLeaves.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::parseTree;
using tarnvel_test::runFailureText;

// Newick with supports and lengths, without the final line end.
std::string newick(const PhyloTree& tree) {
  std::string text =
      bpp::TreeTemplateTools::treeToParenthesis(tree, true, bpp::TreeTools::BOOTSTRAP);
  text.pop_back();
  return text;
}

// Node ids in post-order, each followed by the node's name when it has one.
std::string idsInPostOrder(const PhyloTree& tree) {
  std::string text;
  for (const bpp::Node* node : tree.getNodes())
    text += (text.empty() ? "" : " ") + std::to_string(node->getId()) +
            (node->hasName() ? node->getName() : "");
  return text;
}

// The splits of a tree as sorted side lists, whatever the root.
std::vector<std::vector<std::string>> unrootedSplits(const PhyloTree& tree) {
  const SplitTable table = computeTreeSplits(tree).table;
  std::vector<std::vector<std::string>> splits;
  for (size_t i = 0; i < table.getNumberOfBipartitions(); ++i)
    splits.push_back(table.toNames(table.getSide0(i).canonical()));
  std::sort(splits.begin(), splits.end());
  splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
  return splits;
}

const std::string MISSING_LENGTHS =
    "Could not execute due to a source tree with missing branch lengths \n"
    "(reminder: a source tree must either have no branch length, either length for all branches";
const std::string CANNOT_ROOT_ON_TAXON =
    "Sorry but I can't root your tree ; or none of the taxa in your list is present in the tree or "
    "the outgroup is not monophyletic!";
const std::string CANNOT_ROOT_ON_GROUP = "Sorry but I can't root your tree ";

// ---- Re-rooting ---------------------------------------------------------------

TEST(BppReRoot, RootsOnATaxonOrAGroupAndRenumbersInPostOrder) {
  struct Case {
    const char* tree;
    std::vector<std::string> outgroup;  // one name: also tried with the one-taxon form
    const char* rooted;
    const char* ids;
  };
  const Case cases[] = {
      // Lengths everywhere: the outgroup's branch is halved between the two root branches.
      {"((a:1,b:2):3,(c:4,d:5):6);", {"c"}, "((d:5,(b:2,a:1):9):2,c:2);", "0d 1b 2a 3 4 5c 6"},
      {"(a:1,b:2,(c:4,d:5):6);", {"d", "c"}, "((b:2,a:1):3,(c:4,d:5):3);", "0b 1a 2 3c 4d 5 6"},
      {"(a:1,b:2,(c:4,d:5):6);", {"a"}, "(((c:4,d:5):6,b:2):0.5,a:0.5);", "0c 1d 2 3b 4 5a 6"},
      // Already rooted above the outgroup: the same branch, its two halves made equal.
      {"((a:1,b:2):3,(c:4,d:5):6);",
       {"a", "b"},
       "((d:5,c:4):4.5,(a:1,b:2):4.5);",
       "0d 1c 2 3a 4b 5 6"},
      // A length on the root does not count against the rule.
      {"((a:1,b:1):1,(c:1,d:1):1):5;",
       {"c", "d"},
       "((b:1,a:1):1,(c:1,d:1):1);",
       "0b 1a 2 3c 4d 5 6"},
      // No lengths: none anywhere, the root branches included; unknown names ignored.
      {"(a,b,(c,d));", {"c", "d", "zz"}, "((b,a),(c,d));", "0b 1a 2 3c 4d 5 6"},
      {"(a,b);", {"a"}, "(a,b);", "0a 1b 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    const PhyloTreePtr tree = parseTree(c.tree);
    const std::string before = newick(*tree);
    const PhyloTreePtr rooted = bppReRoot(*tree, c.outgroup);
    EXPECT_EQ(newick(*rooted), c.rooted);
    EXPECT_EQ(idsInPostOrder(*rooted), c.ids);
    EXPECT_TRUE(rooted->isRooted());
    if (c.outgroup.size() == 1) {
      EXPECT_EQ(newick(*bppReRoot(*tree, c.outgroup[0])), c.rooted);
    }
    EXPECT_EQ(newick(*tree), before) << "the given tree changed";
  }
}

TEST(BppReRoot, SameTaxaInAnyOrderGiveTheSameRooting) {
  const PhyloTreePtr tree = parseTree("(((a:1,b:1):1,(c:1,d:1):1):1,e:1,f:1);");
  const std::string expected =
      newick(*bppReRoot(*tree, std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(newick(*bppReRoot(*tree, std::vector<std::string>{"d", "b", "c", "a"})), expected);
  EXPECT_EQ(newick(*bppReRoot(*tree, std::vector<std::string>{"c", "a", "d", "b", "x"})), expected);
}

TEST(BppReRoot, RefusesPartialLengthsFirstThenOutgroupsItCannotRootOn) {
  const PhyloTreePtr partial = parseTree("((a:1,b):1,(c:1,d:1):1);");
  const PhyloTreePtr tree = parseTree("((a:1,b:1):1,(c:1,d:1):1);");
  const std::vector<std::string> none{"x", "y"};
  const std::vector<std::string> every{"a", "b", "c", "d"};
  const std::vector<std::string> notAClade{"a", "c"};
  EXPECT_EQ(runFailureText([&] { bppReRoot(*partial, "a"); }), MISSING_LENGTHS);
  EXPECT_EQ(runFailureText([&] { bppReRoot(*partial, "zz"); }), MISSING_LENGTHS);
  EXPECT_EQ(runFailureText([&] { bppReRoot(*partial, none); }), MISSING_LENGTHS);
  EXPECT_EQ(runFailureText([&] { bppReRoot(*tree, "zz"); }), CANNOT_ROOT_ON_TAXON);
  EXPECT_EQ(runFailureText([&] { bppReRoot(*tree, none); }), CANNOT_ROOT_ON_GROUP);
  EXPECT_EQ(runFailureText([&] { bppReRoot(*tree, every); }), CANNOT_ROOT_ON_GROUP);
  // A group that is no clade is refused rather than rooted in the wrong place.
  EXPECT_EQ(runFailureText([&] { bppReRoot(*tree, notAClade); }), CANNOT_ROOT_ON_GROUP);
}

// The re-rooting by Bio++ calls alone, the names looked up the plain way: on
// the first leaf outside the group, then on the first node above the group's
// first leaf whose leaves hold the whole group.
PhyloTreePtr libraryReRoot(const PhyloTree& tree, const std::vector<std::string>& group) {
  PhyloTreePtr copy(tree.clone());
  std::set<std::string> inside;
  std::set<std::string> outside;
  for (const std::string& name : copy->getLeavesNames())
    (std::count(group.begin(), group.end(), name) != 0 ? inside : outside).insert(name);
  copy->newOutGroup(copy->getNode(*outside.begin()));
  bpp::Node* clade = copy->getNode(*inside.begin());
  for (;;) {
    std::vector<std::string> below = bpp::TreeTemplateTools::getLeavesNames(*clade);
    std::sort(below.begin(), below.end());
    if (std::includes(below.begin(), below.end(), inside.begin(), inside.end()))
      break;
    clade = clade->getFather();
  }
  copy->newOutGroup(clade);
  copy->resetNodesId();
  return copy;
}

TEST(BppReRoot, SameTreeAsTheLibraryStepsOnRandomTrees) {
  std::mt19937 rng(505);
  for (int round = 0; round < 120; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.lengths = rng() % 3 != 0;
    options.supports = rng() % 3 != 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    const PhyloTreePtr tree =
        tarnvel_test::randomTree(tarnvel_test::speciesNames(3 + rng() % 25), options, rng);
    SCOPED_TRACE(newick(*tree));
    const SplitTable table = computeTreeSplits(*tree).table;
    for (size_t i = 0; i < table.getNumberOfBipartitions(); ++i) {
      for (const SpeciesBitset& side : {table.getSide0(i), table.getSide0(i).complement()}) {
        std::vector<std::string> group = table.toNames(side);
        std::shuffle(group.begin(), group.end(), rng);
        const PhyloTreePtr expected = libraryReRoot(*tree, group);
        const PhyloTreePtr rooted = bppReRoot(*tree, group);
        ASSERT_EQ(newick(*rooted), newick(*expected)) << "bipartition " << i;
        ASSERT_EQ(idsInPostOrder(*rooted), idsInPostOrder(*expected));
        if (group.size() == 1) {
          ASSERT_EQ(newick(*bppReRoot(*tree, group[0])), newick(*expected));
        }
      }
    }
  }
}

// ---- Pruning ------------------------------------------------------------------

TEST(CutLeave, MergesTheFatherIntoTheBrotherSummingLengthsAndKeepingTheLargerSupport) {
  struct Case {
    const char* tree;
    const char* leaf;
    bool keepMaxBP;
    const char* pruned;
    const char* ids;
  };
  const Case cases[] = {
      // Rooted next to b first; c's branch then takes its father's length.
      {"((a:1,b:2):3,c:4);", "a", true, "(b:1,c:8);", "3b 0c 4"},
      // Brother 70 under father 40: 70 stays. Ids of the re-rooted tree, less two.
      {"(((a:1,b:1)40:1,c:1)85:1,(d:1,e:1)70:1);", "c", true, "((b:1,(d:1,e:1)70:3):0.5,a:0.5);",
       "5b 1d 2e 3 6 7a 8"},
      // Brother 70 under father 85: 85 wins, unless supports are not kept.
      {"(((a:1,b:1)85:1,c:1)40:1,(d:1,e:1)70:1);", "c", true, "((b:1,(d:1,e:1)85:3):0.5,a:0.5);",
       ""},
      {"(((a:1,b:1)85:1,c:1)40:1,(d:1,e:1)70:1);", "c", false, "((b:1,(d:1,e:1)70:3):0.5,a:0.5);",
       ""},
      // A leaf brother has no support to keep: the father's is dropped.
      {"((a,b)90,(c,d)80,e);", "c", true, "(((e,d)90,b),a);", ""},
      // The brother appended last under the grandfather; no lengths anywhere.
      {"((a,b),(c,d),e);", "d", true, "(((e,c),b),a);", ""},
      // A multifurcation keeps every other son, with its length and support.
      {"((a:1,b:2,c:3)90:4,(d:5,e:6)80:7);", "b", true, "((c:3,(d:5,e:6)80:11)90:0.5,a:0.5);",
       "0c 1d 2e 3 5 6a 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tree) + " without " + c.leaf);
    const PhyloTreePtr tree = parseTree(c.tree);
    const std::string before = newick(*tree);
    const PhyloTreePtr pruned = cutLeave(*tree, tree->getLeafId(c.leaf), c.keepMaxBP);
    EXPECT_EQ(newick(*pruned), c.pruned);
    if (*c.ids != '\0') {
      EXPECT_EQ(idsInPostOrder(*pruned), c.ids);
    }
    EXPECT_EQ(newick(*tree), before) << "the given tree changed";
  }
}

TEST(CutLeave, RefusesATwoLeafTreeAndPartialLengths) {
  const std::string atRoot =
      "CUTLEAVE : Need to reroot the tree -> done at the beginning...\n"
      "impossible : on a reracine par une feuille, qui a toujours un pere...";
  const PhyloTreePtr two = parseTree("(a:1,b:1);");
  EXPECT_EQ(runFailureText([&] { cutLeave(*two, two->getLeafId("a"), true); }), atRoot);
  const PhyloTreePtr partial = parseTree("((a:1,b):1,(c:1,d:1):1);");
  EXPECT_EQ(runFailureText([&] { cutLeave(*partial, partial->getLeafId("c"), true); }),
            MISSING_LENGTHS);
}

TEST(CutLeaveRmBp, EitherStripsEverySupportOrKeepsTheUnmergedOnes) {
  const PhyloTreePtr tree = parseTree("(((a:1,b:1)40:1,c:1)85:1,((d:1,e:1)70:1,f:1)60:1);");
  const PhyloTreePtr stripped = cutLeaveRmBp(*tree, tree->getLeafId("f"), true);
  for (const bpp::Node* node : stripped->getNodes())
    EXPECT_FALSE(node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP));
  EXPECT_EQ(newick(*cutLeaveRmBp(*tree, tree->getLeafId("f"), false)),
            newick(*cutLeave(*tree, tree->getLeafId("f"), true)));
  EXPECT_EQ(newick(*cutLeaveRmBp(*tree, tree->getLeafId("f"), false)),
            "(((c:1,(d:1,e:1)70:3)40:1,b:1):0.5,a:0.5);");
}

TEST(CutLeaves, CutsInListOrderAndKeepsTheUnrootedTopologyWhateverTheOrder) {
  const PhyloTreePtr tree =
      parseTree("(((a:1,b:1)90:1,(c:1,d:1)80:1)70:1,((e:1,f:1)60:1,(g:1,h:1)50:1)40:1);");
  const PhyloTreePtr copy = cutLeaves(*tree, {}, false);
  EXPECT_EQ(newick(*copy), newick(*tree));
  EXPECT_EQ(idsInPostOrder(*copy), idsInPostOrder(*tree));

  const PhyloTreePtr one = cutLeaves(*tree, {"b", "g", "e"}, false);
  const PhyloTreePtr other = cutLeaves(*tree, {"e", "b", "g"}, false);
  EXPECT_EQ(one->getNumberOfLeaves(), 5u);
  EXPECT_EQ(unrootedSplits(*one), unrootedSplits(*other));
  EXPECT_EQ(unrootedSplits(*one), unrootedSplits(*parseTree("(((a,(c,d)),f),h);")));
  double total = 0;
  for (const bpp::Node* node : one->getNodes())
    if (node->hasFather())
      total += node->getDistanceToFather();
  EXPECT_DOUBLE_EQ(total, 11.0);  // 14 less the three leaves' branches

  EXPECT_THROW(cutLeaves(*tree, {"zz"}, false), bpp::NodeNotFoundException);
}

// cutLeaves cuts one copy in place; the literal form re-roots a fresh copy
// for every leaf. Same trees node for node (order of sons, lengths, supports
// and ids), with and without supports kept, on random trees of every shape.
TEST(CutLeaves, MatchesTheLiteralLeafByLeafCutOnRandomTrees) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 400; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.supports = rng() % 4 != 0;
    options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
    const std::vector<std::string> names = tarnvel_test::speciesNames(3 + rng() % 40);
    const PhyloTreePtr tree = rng() % 6 == 0 ? tarnvel_test::caterpillarTree(names, options, rng)
                                             : tarnvel_test::randomTree(names, options, rng);
    std::vector<std::string> cut;
    for (const std::string& name : names)
      if (rng() % 2 == 0 && cut.size() + 2 < names.size())
        cut.push_back(name);
    std::shuffle(cut.begin(), cut.end(), rng);
    const bool rmBP = rng() % 4 == 0;
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    ASSERT_EQ(tarnvel_test::newickWithIds(*cutLeaves(*tree, cut, rmBP)),
              tarnvel_test::newickWithIds(*tarnvel_test::literalCutLeaves(*tree, cut, rmBP)))
        << "round " << round;
    if (!cut.empty()) {
      const int leaf = tree->getLeafId(cut.front());
      ASSERT_EQ(tarnvel_test::newickWithIds(*cutLeaveRmBp(*tree, leaf, rmBP)),
                tarnvel_test::newickWithIds(
                    *tarnvel_test::literalCutLeaves(*tree, {cut.front()}, rmBP)));
    }
  }
}

// The tree a sequence of cuts gives, node for node to the last bit, or the
// text of what it threw.
std::string cutOutcome(const std::function<PhyloTreePtr()>& cuts) {
  try {
    return tarnvel_test::exactTreeText(*cuts());
  } catch (const std::exception& e) {
    return std::string("threw: ") + e.what();
  }
}

// A random tree of every kind the run reads: rooted or not, with lengths on
// every branch (some of them 0) or on none, with supports on every inner
// branch, on some or on none, with multifurcations, with or without a length
// and a support on the root; now and then one branch without its length.
PhyloTreePtr randomReadableTree(const std::vector<std::string>& names, std::mt19937& rng) {
  tarnvel_test::RandomTreeOptions options;
  options.rooted = rng() % 2 == 0;
  options.lengths = rng() % 4 != 0;
  options.supports = rng() % 4 != 0;
  options.multifurcation = rng() % 3 == 0 ? 0.3 : 0.0;
  PhyloTreePtr tree = rng() % 6 == 0 ? tarnvel_test::caterpillarTree(names, options, rng)
                                     : tarnvel_test::randomTree(names, options, rng);
  const bool someSupports = rng() % 3 == 0;
  const bool zeroLengths = rng() % 3 == 0;
  for (bpp::Node* node : tree->getNodes()) {
    if (someSupports && rng() % 2 == 0 && node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
    if (zeroLengths && rng() % 3 == 0 && node->hasDistanceToFather())
      node->setDistanceToFather(0.0);
  }
  bpp::Node* root = tree->getRootNode();
  if (rng() % 4 == 0)
    root->setDistanceToFather(0.25);
  if (rng() % 4 == 0)
    root->setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(77.0));
  if (options.lengths && rng() % 25 == 0) {
    const std::vector<bpp::Node*> nodes = tree->getNodes();
    nodes[rng() % (nodes.size() - 1)]->deleteDistanceToFather();  // the root comes last
  }
  return tree;
}

// Failures come where the leaf-by-leaf cuts meet them: a name that is no
// leaf (or no longer one), a cut down to a single leaf, and the branch
// lengths, checked before each cut. An unrooted tree without lengths whose
// root carries one (which does not count) passes the first check; when the
// first re-rooting is on a son of that root, that son keeps the length as
// its branch's and the second cut finds the lengths partial.
TEST(CutLeaves, FailsWhereTheLeafByLeafCutsFail) {
  struct Case {
    std::string tree;
    bool rootLength;
    std::vector<std::string> cut;
  };
  const Case cases[] = {
      {"(Z1,Z2,(Z3,Z4));", true, {"Z3", "Z4", "Z5", "Z6"}},
      {"(Z1,Z2,(Z3,Z4),Z5);", true, {"Z3", "Z4", "Z5"}},
      {"(Z1,Z2,(Z3,Z4),Z5);", true, {"Z5", "Z3", "Z4", "Z2"}},
      {"((Z2,Z5),Z1,(Z3,Z4));", true, {"Z2", "Z3", "Z5", "Z4"}},
      {"((Z2,Z5),Z1,(Z3,Z4));", false, {"Z2", "Z3", "Z5", "Z4"}},
      {"((a:1,b:1):1,(c:1,d):1,e:1);", false, {"a", "b", "c", "d"}},
      {"((a,b),(c,d),e);", false, {"a", "zz", "c", "d"}},
      {"((a,b),(c,d),e);", false, {"a", "b", "c", "b"}},
      {"((a,b),(c,d),e,f);", false, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    const PhyloTreePtr tree = parseTree(c.tree);
    if (c.rootLength)
      tree->getRootNode()->setDistanceToFather(0.25);
    const std::string fast = cutOutcome([&] { return cutLeaves(*tree, c.cut, false); });
    EXPECT_EQ(fast.substr(0, 7), "threw: ") << c.tree;
    EXPECT_EQ(fast, cutOutcome([&] {
                PhyloTreePtr current(tree->clone());
                for (const std::string& name : c.cut)
                  current = cutLeave(*current, current->getLeafId(name), true);
                return current;
              }))
        << c.tree;
  }
  EXPECT_EQ(
      cutOutcome([] {
        return cutLeaves(*parseTree("(Z1,Z2,(Z3,Z4));"), {"Z3", "Z4", "Z1", "Z2"}, false);
      }),
      "threw: " +
          std::string("CUTLEAVE : Need to reroot the tree -> done at the beginning...\n"
                      "impossible : on a reracine par une feuille, qui a toujours un pere..."));
}

// The run prunes the reference tree to the alignment's species by cutting
// every other species, in name order, each cut on the tree the last one left
// (cutLeave with the leaf's current id, the larger support kept). cutLeaves
// must give the same tree node for node, ids included, or the same failure:
// on random trees of every kind, down to three, two and one species kept and
// to random sets, as the run cuts them (in name order) and in any order.
TEST(CutLeaves, PrunesAsTheLeafByLeafCutsOnRandomTreesOfEveryKind) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 500; ++round) {
    const size_t n = round % 25 == 0 ? 100 + rng() % 200 : 2 + rng() % 60;
    const std::vector<std::string> names = tarnvel_test::speciesNames(n, round % 2 ? "sp" : "Z");
    const PhyloTreePtr tree = randomReadableTree(names, rng);
    size_t kept = 1 + rng() % n;
    if (round % 4 == 0)
      kept = 1 + rng() % std::min<size_t>(n, 3);
    std::vector<std::string> cut = names;
    std::shuffle(cut.begin(), cut.end(), rng);
    cut.resize(n - kept);
    if (rng() % 3 != 0)
      std::sort(cut.begin(), cut.end());
    const bool rmBP = rng() % 5 == 0;
    SCOPED_TRACE(tarnvel_test::toNewick(*tree));
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string fast = cutOutcome([&] { return cutLeaves(*tree, cut, rmBP); });
    // The literal form throws failures of its own words.
    const std::string literal =
        cutOutcome([&] { return tarnvel_test::literalCutLeaves(*tree, cut, rmBP); });
    if (literal.rfind("threw: ", 0) == 0)
      ASSERT_EQ(fast.substr(0, 7), "threw: ") << literal;
    else
      ASSERT_EQ(fast, literal);
    if (rmBP)
      continue;
    ASSERT_EQ(fast, cutOutcome([&] {
                PhyloTreePtr current(tree->clone());
                for (const std::string& name : cut)
                  current = cutLeave(*current, current->getLeafId(name), true);
                return current;
              }));
  }
}

TEST(RefuseSingleSonNodes, NamesTheTreeAndTheSpeciesBelowTheNode) {
  EXPECT_NO_THROW(refuseSingleSonNodes(*parseTree("((a,b),(c,d));"), "reference tree"));
  EXPECT_EQ(runFailureText([] { refuseSingleSonNodes(*parseTree("((a,b),((c)));"), "gene tree"); }),
            "Error: the gene tree has a node with a single son, above the species c. Such a tree "
            "is refused: remove the extra pair of parentheses around that subtree.");
  EXPECT_EQ(
      runFailureText(
          [] { refuseSingleSonNodes(*parseTree("(((e,d,c,b,a)));"), "reference tree"); }),
      "Error: the reference tree has a node with a single son, above the species a, b, c and 2 "
      "more. Such a tree is refused: remove the extra pair of parentheses around that subtree.");
}

// ---- Bipartition lists and nodes ----------------------------------------------

std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

TEST(BipartitionHelpers, GiveBothSidesAndTheOutgroupOfEveryBipartition) {
  // de hangs below cde, whose clade is the larger side: side 0 is a, b.
  const PhyloTreePtr tree = parseTree("(a:1,b:2,(c:4,(d:5,e:7):6):8);");
  const bpp::BipartitionList list(*tree, true);
  const std::vector<std::vector<std::vector<std::string>>> expected{
      {{"a"}, {"b", "c", "d", "e"}}, {{"b"}, {"a", "c", "d", "e"}}, {{"c"}, {"a", "b", "d", "e"}},
      {{"d"}, {"a", "b", "c", "e"}}, {{"e"}, {"a", "b", "c", "d"}}, {{"d", "e"}, {"a", "b", "c"}},
      {{"a", "b"}, {"c", "d", "e"}}};
  ASSERT_EQ(list.getNumberOfBipartitions(), expected.size());
  for (unsigned int i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(getBipartSpList(list, i), expected[i]) << i;
    EXPECT_EQ(getAnOutgroupBipart(list, i), expected[i][0]) << i;
  }
  EXPECT_THROW(getBipartSpList(list, 7), bpp::Exception);
  EXPECT_THROW(getAnOutgroupBipart(list, 7), bpp::Exception);

  std::vector<int> ids{99};
  std::vector<double> lengths{-1};
  const bpp::BipartitionList withLengths = getBipartBranchLengths(*tree, ids, lengths);
  EXPECT_EQ(withLengths.getNumberOfBipartitions(), 7u);
  EXPECT_EQ(ids, (std::vector<int>{99, 0, 1, 2, 3, 4, 5, 6}));
  // The branch above each node; d, e's father is not the root.
  EXPECT_EQ(lengths, (std::vector<double>{-1, 1, 2, 4, 5, 7, 6, 8}));
}

TEST(BipartitionHelpers, WhichBipartMatchesEitherSideAsASet) {
  const PhyloTreePtr tree = parseTree("((a,b),(c,(d,e)));");
  const bpp::BipartitionList list(*tree, true);
  struct Case {
    std::vector<std::string> taxa;
    int index;
  };
  const Case cases[] = {
      {{"b", "a"}, 2},
      {{"e", "d", "c"}, 2},  // side 0 or side 1, any order
      {{"a", "b", "c", "e"}, 4},
      {{"e", "d"}, 6},  // all but d: d's branch
      {{"a", "b", "c", "d", "e"}, -1},
      {{"d", "d"}, -1},
      {{"a", "c"}, -1},
      {{"zz"}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(whichBipart(list, c.taxa), c.index) << testing::PrintToString(c.taxa);
}

TEST(BipartitionHelpers, PrintBipartAndGetCommonBipartsWriteTheirLines) {
  const PhyloTreePtr tree = parseTree("((a,b),(c,d));");
  const bpp::BipartitionList list(*tree, true);
  EXPECT_EQ(captured([&] { printBipart(list, 2); }),
            "PhyloUtilies::printBipart\nVal de taille 4: 1 1 0 0\na b\nc d\n"
            "END PhyloUtilies::printBipart\n");

  const bpp::BipartitionList other(*parseTree("((c,a),(b,d));"), true);
  std::map<unsigned int, unsigned int> pairs;
  EXPECT_EQ(captured([&] { pairs = getCommonBiparts(list, other); }),
            "4 bipartitions communes sur 5 possibles.\n");
  EXPECT_EQ(pairs, (std::map<unsigned int, unsigned int>{{0, 1}, {1, 3}, {3, 0}, {4, 4}}));
}

TEST(NodeHelpers, ListSonsNeighboursIdsAndNames) {
  // Ids: a0 b1 c2 d3 e4, de 5, cde 6, root 7.
  const PhyloTreePtr tree = parseTree("(a,b,(c,(d,e)));");
  const bpp::Node* root = tree->getRootNode();
  EXPECT_EQ(nodesToIds(getSons(root)), (std::vector<int>{0, 1, 6}));
  EXPECT_TRUE(getSons(tree->getNode(0)).empty());
  EXPECT_TRUE(nodesToIds(std::vector<const bpp::Node*>()).empty());

  std::vector<int> sons;
  EXPECT_EQ(captured([&] { sons = getSons(*tree, 6, true); }), "Sons of node 6 : 2 5\n");
  EXPECT_EQ(sons, (std::vector<int>{2, 5}));
  EXPECT_EQ(captured([&] { sons = getSons(*tree, 3, true); }),
            "Node 3 has no son cause is the leaf d\n");
  EXPECT_TRUE(sons.empty());
  EXPECT_EQ(captured([&] { getSons(*tree, 6, false); }), "");

  EXPECT_EQ(leavesToIds(*tree, {"e", "a"}), (std::vector<int>{4, 0}));
  const std::vector<const bpp::Node*> nodes = getNodes(*tree, {"c", "b"});
  EXPECT_EQ(nodesToIds(nodes), (std::vector<int>{2, 1}));
  EXPECT_EQ(getLabels(*tree, {root, nodes[0], tree->getNode(5), nodes[1]}),
            (std::vector<std::string>{"c", "b"}));
  EXPECT_TRUE(hasLeave(*tree, "e"));
  EXPECT_FALSE(hasLeave(*tree, "x"));
  EXPECT_EQ(getNeighbors(6, *tree), (std::vector<int>{7, 2, 5}));
  EXPECT_EQ(getNeighbors(7, *tree), (std::vector<int>{0, 1, 6}));

  EXPECT_EQ(captured([&] { printNeighborsTMP(tree->getNode(6)); }),
            "Voisins du noeud 6 : 7 2 5 \n");
  const PhyloTree lone(new bpp::Node(0, "x"));
  EXPECT_EQ(captured([&] { printNeighborsTMP(lone.getRootNode()); }),
            "Le noeud 0 n'a pas de voisins.\n");
}

TEST(NodeHelpers, CommonDadIsANodeNextToBothAndMayGoThroughTheRoot) {
  // Ids: a0 b1 ab2 c3 d4 cd5 root6.
  const PhyloTreePtr tree = parseTree("((a,b),(c,d));");
  auto node = [&](int id) { return tree->getNode(id); };
  EXPECT_EQ(getCommonDad(node(0), node(1)), 2);
  EXPECT_EQ(getCommonDad(node(0), node(5)), -1);
  EXPECT_EQ(getCommonDad(node(2), node(5)), 6);
  EXPECT_EQ(getCommonDadViaRoot(node(0), node(1), *tree), 2);
  // The two sons of the root count as one branch: ab is next to c and d's father.
  EXPECT_EQ(getCommonDadViaRoot(node(2), node(3), *tree), 5);
  EXPECT_EQ(getCommonDadViaRoot(node(3), node(2), *tree), 5);
  // Not next to the root: the root's neighbour next to the first node.
  EXPECT_EQ(getCommonDadViaRoot(node(0), node(3), *tree), 2);
  // Without a common ancestor at the root there is no detour.
  const PhyloTreePtr deeper = parseTree("(((a,b),c),d);");
  EXPECT_EQ(getCommonDadViaRoot(deeper->getNode(0), deeper->getNode(3), *deeper), -1);
}

}  // namespace

namespace {

// newickText must write what bpp::TreeTools::treeToParenthesis writes.
TEST(NewickText, SameTextAsTheLibraryWriter) {
  for (const char* newick :
       {"((A:0.1,B:0.2)85:0.3,(C:0.4,D:0.5)40:0.6);", "((A,B)85,(C,D));",
        "(A:1,(B:1,C:2)1e-05:0.000001,D);", "((A:1,B:2)90:1,C:3)80:0.5;", "((A,B)90,C)80;"}) {
    const PhyloTreePtr tree = tarnvel_test::parseTree(newick);
    EXPECT_EQ(newickText(*tree),
              bpp::TreeTools::treeToParenthesis(static_cast<const bpp::Tree&>(*tree), false))
        << newick;
  }
}

}  // namespace
