#include <Bpp/Exceptions.h>
#include <Bpp/Phyl/BipartitionList.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>

#include "model/CommonBipart.h"
#include "model/PhyloUtilities.h"
#include "search/LiteralChecks.h"
#include "search/check_candidate.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using Names = std::vector<std::string>;
using tarnvel_test::exceptionText;
using tarnvel_test::parseTree;

// Seven species around every group below, so that the group is the smaller
// side of its branch.
const std::string OUTSIDE = "((g:1,h:1)90:1,(i:1,(j:1,(k:1,(l:1,m:1)90:1)90:1)90:1)90:1)";

std::string withOutside(const std::string& groupSubtree) {
  return "(" + groupSubtree + "90:1," + OUTSIDE + "90:1);";
}

struct Support {
  bool noBP = false;
  double dflt = 0;
  double threshold = 50;
};

// The quartet check of `group` between the two trees, after checking that the
// step-by-step form on name lists gives the same answer.
bool quartet(const std::string& ref, const std::string& gene, const Names& group,
             const Support& support = Support()) {
  const PhyloTreePtr refTree = parseTree(ref);
  const PhyloTreePtr geneTree = parseTree(gene);
  const MyBipart refBiparts(*refTree);
  const int index = refBiparts.whichBipart(group);
  EXPECT_GE(index, 0);
  const bool passes =
      isQuartetBuenBPCheck(*refTree, *geneTree, refBiparts, static_cast<unsigned int>(index),
                           group, support.noBP, support.dflt, support.threshold);
  EXPECT_EQ(tarnvel_test::literalQuartetCheck(*refTree, *geneTree, refBiparts,
                                              static_cast<unsigned int>(index), group,
                                              support.noBP, support.dflt, support.threshold),
            passes);
  return passes;
}

const Names SIX = {"a", "b", "c", "d", "e", "f"};

TEST(QuartetCheck, GroupsOfOneOrTwoSpeciesPassWithoutReadingTheTrees) {
  const PhyloTreePtr ref = parseTree(withOutside("(a:1,b:1)"));
  const PhyloTreePtr unrelated = parseTree("(x:1,y:1);");
  const MyBipart refBiparts(*ref);
  for (const Names& group : {Names{"a"}, Names{"a", "b"}}) {
    const std::uint32_t before = getQuartetCheckCount();
    EXPECT_TRUE(isQuartetBuenBPCheck(*ref, *unrelated, refBiparts,
                                     static_cast<unsigned int>(refBiparts.whichBipart(group)),
                                     group, false, 0, 0));
    EXPECT_EQ(getQuartetCheckCount(), before + 1);
  }
}

TEST(QuartetCheck, AThreeSpeciesGroupPassesWhateverItsGeneShape) {
  // The unrooted gene subtree of three species has no non-trivial split.
  EXPECT_TRUE(quartet(withOutside("((a:1,b:1):1,c:1)"), withOutside("((a:1,c:1)99:1,b:1)"),
                      {"a", "b", "c"}, {false, 0, 0}));
}

TEST(QuartetCheck, FailsOnAStrongGeneCladeThatMixesTheTwoSpeciesClades) {
  // Species clades {a, b, f} and {c, d, e}. The gene clade {b, c, d, e} holds
  // the whole of {c, d, e} and part of {a, b, f}: compatible with one species
  // split only. Its weight is the support of the gene top's second son, which
  // the unrooted gene subtree keeps for its split {a, f} | {b, c, d, e}.
  const std::string speciesOrders[] = {"(((a:1,b:1):1,f:1):1,(c:1,(d:1,e:1):1):1)",
                                       "((c:1,(d:1,e:1):1):1,((a:1,b:1):1,f:1):1)"};
  struct Case {
    std::string support;  // of the gene clade {b, c, d, e}
    Support reading;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"70", {false, 0, 70}, false},     // a weight equal to the threshold is strong
      {"70", {false, 0, 70.5}, true},
      {"70", {false, 0, 0}, false},
      {"69.99", {false, 0, 70}, true},
      {"70", {true, 80, 80}, false},     // noBP: every split weighs dflt
      {"70", {true, 79, 80}, true},
  };
  for (const std::string& species : speciesOrders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(species + " support " + c.support + " threshold " +
                   std::to_string(c.reading.threshold));
      const std::string gene =
          "((a:1,f:1)90:1,(b:1,(c:1,(d:1,e:1)90:1)90:1)" + c.support + ":1)";
      EXPECT_EQ(quartet(withOutside(species), withOutside(gene), SIX, c.reading), c.passes);
    }
  }
}

TEST(QuartetCheck, SplitsInsideOneSpeciesCladeAndWeakSplitsNeverFail) {
  const std::string species = withOutside("((a:1,b:1):1,(c:1,d:1):1)");
  // The gene keeps both species clades apart inside: no contradiction.
  EXPECT_TRUE(quartet(species, withOutside("((b:1,a:1)99:1,(d:1,c:1)99:1)"),
                      {"a", "b", "c", "d"}, {false, 0, 50}));
  // A shape across the species clades, weakly supported.
  const std::string crossing = withOutside("((a:1,c:1)10:1,(b:1,d:1)10:1)");
  EXPECT_TRUE(quartet(species, crossing, {"a", "b", "c", "d"}, {false, 0, 50}));
  EXPECT_FALSE(quartet(species, crossing, {"a", "b", "c", "d"}, {false, 0, 10}));
}

TEST(QuartetCheck, ReadsAMultifurcationAtTheTopAsAssertingNoGrouping) {
  struct Case {
    const char* what;
    std::string species;
    std::string gene;
    bool passes;
  };
  const std::string speciesStar = "((a:1,b:1):1,(c:1,d:1):1,(e:1,f:1):1)";
  const std::string speciesResolved = "(((a:1,b:1):1,(c:1,d:1):1):1,(e:1,f:1):1)";
  const std::vector<Case> cases = {
      {"the gene resolves the species multifurcation", speciesStar,
       "(((a:1,b:1)95:1,(c:1,d:1)95:1)95:1,(e:1,f:1)95:1)", true},
      {"a strong gene clade across two species clades", speciesStar,
       "(((a:1,c:1)95:1,(b:1,d:1)95:1)95:1,(e:1,f:1)95:1)", false},
      {"the same, weakly supported", speciesStar,
       "(((a:1,c:1)10:1,(b:1,d:1)10:1)95:1,(e:1,f:1)95:1)", true},
      {"a gene multifurcation over the species clades", speciesResolved,
       "((a:1,b:1)95:1,(c:1,d:1)95:1,(e:1,f:1)95:1)", true},
      {"a gene multifurcation with strong clades across them", speciesResolved,
       "((a:1,e:1)95:1,(c:1,d:1)95:1,(b:1,f:1)95:1)", false},
      {"the same, weakly supported", speciesResolved,
       "((a:1,e:1)30:1,(c:1,d:1)95:1,(b:1,f:1)30:1)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(quartet(withOutside(c.species), withOutside(c.gene), SIX, {false, 0, 50}), c.passes);
  }
}

TEST(QuartetCheck, TheFictiveLeafNeverMeetsASpeciesName) {
  // The species of the mixed case above renamed as the fictive leaf is named.
  std::string species = "(((a:1,b:1):1,f:1):1,(c:1,(d:1,e:1):1):1)";
  std::string gene = "((a:1,f:1)90:1,(b:1,(c:1,(d:1,e:1)90:1)90:1)70:1)";
  Names group;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    const std::string renamed = "root_" + std::to_string(name[0] - 'a' + 1);
    species = std::regex_replace(species, std::regex(name), renamed);
    gene = std::regex_replace(gene, std::regex(name), renamed);
    group.push_back(renamed);
  }
  EXPECT_FALSE(quartet(withOutside(species), withOutside(gene), group, {false, 0, 70}));
  EXPECT_TRUE(quartet(withOutside(species), withOutside(gene), group, {false, 0, 71}));
}

TEST(QuartetCheck, RefusesTreesOutsideItsPreconditions) {
  const PhyloTreePtr ref = parseTree(withOutside("(((a:1,b:1):1,f:1):1,(c:1,(d:1,e:1):1):1)"));
  const MyBipart refBiparts(*ref);
  const auto index = [&refBiparts](const Names& group) {
    return static_cast<unsigned int>(refBiparts.whichBipart(group));
  };
  // The group is no side of the bipartition given.
  EXPECT_EQ(exceptionText([&] {
              isQuartetBuenBPCheck(*ref, *ref, refBiparts, index({"c", "d", "e"}), SIX, false, 0,
                                   0);
            }),
            "Problème avec le sous-arbre de la partie candidate dans l'arbre d'espèce.");
  // The gene tree lacks a species of the group.
  const PhyloTreePtr geneWithoutB =
      parseTree(withOutside("((a:1,f:1)90:1,(c:1,(d:1,e:1)90:1)90:1)"));
  EXPECT_EQ(exceptionText([&] {
              isQuartetBuenBPCheck(*ref, *geneWithoutB, refBiparts, index(SIX), SIX, false, 0, 0);
            }),
            "Problème avec le sous-arbre de la partie candidate dans l'arbre de gène.");
  // A tree with lengths on some branches only is refused as the re-rooting refuses it.
  const PhyloTreePtr geneWithGap =
      parseTree(withOutside("((a:1,f:1)90:1,(b:1,(c:1,(d,e:1)90:1)90:1)90:1)"));
  EXPECT_EQ(tarnvel_test::runFailureText([&] {
              isQuartetBuenBPCheck(*ref, *geneWithGap, refBiparts, index(SIX), SIX, false, 0, 0);
            }),
            "Could not execute due to a source tree with missing branch lengths \n"
            "(reminder: a source tree must either have no branch length, either length for all "
            "branches");
  // A gene branch inside the group without support ends the run.
  const PhyloTreePtr geneWithoutSupport =
      parseTree(withOutside("((a:1,f:1)90:1,(b:1,(c:1,(d:1,e:1)90:1):1)90:1)"));
  const std::string failure = tarnvel_test::runFailureText([&] {
    isQuartetBuenBPCheck(*ref, *geneWithoutSupport, refBiparts, index(SIX), SIX, false, 0, 0);
  });
  EXPECT_EQ(failure.rfind("MyBipart::getBipartBP. PB : No bp for the bipart defined by the node ",
                          0),
            0u)
      << failure;
  // The node is named as the copy rooted on the group numbers it.
  EXPECT_EQ(tarnvel_test::runFailureText([&] {
              tarnvel_test::literalQuartetCheck(*ref, *geneWithoutSupport, refBiparts, index(SIX),
                                                SIX, false, 0, 0);
            }),
            failure);
  EXPECT_TRUE(
      isQuartetBuenBPCheck(*ref, *geneWithoutSupport, refBiparts, index(SIX), SIX, true, 0, 50));
}

TEST(QuartetCheck, GivesTheVerdictOfTheNameListFormOnRandomTrees) {
  std::mt19937 rng(404);
  size_t passed = 0;
  size_t failed = 0;
  for (int round = 0; round < 250; ++round) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = rng() % 2 == 0;
    options.supports = true;
    options.multifurcation = rng() % 3 == 0 ? 0.25 : 0.0;
    const Names names = tarnvel_test::speciesNames(6 + rng() % 35);
    const PhyloTreePtr ref = tarnvel_test::randomTree(names, options, rng);
    const PhyloTreePtr gene = rng() % 5 == 0
                                  ? tarnvel_test::randomTree(names, options, rng)
                                  : tarnvel_test::pruneAndRegraft(*ref, 1 + rng() % 3, options, rng);
    SCOPED_TRACE(tarnvel_test::toNewick(*ref) + tarnvel_test::toNewick(*gene));
    const CommonBipart common(*ref, *gene, "ref", "gene");
    const MyBipart& refBiparts = *common.getBipart("ref");
    for (const auto& pair : common.getCommonBiparts()) {
      const Names group = refBiparts.getBipartSides(pair.first)[rng() % 2];
      if (group.size() < 3 || rng() % 2 == 0)
        continue;
      const double thresholds[] = {0, 30, 50, 70, 101};
      const double threshold = thresholds[rng() % 5];
      const bool noBP = rng() % 10 == 0;
      const bool passes = isQuartetBuenBPCheck(*ref, *gene, refBiparts, pair.first, group, noBP,
                                               60, threshold);
      ASSERT_EQ(passes, tarnvel_test::literalQuartetCheck(*ref, *gene, refBiparts, pair.first,
                                                          group, noBP, 60, threshold))
          << "round " << round << ", bipartition " << pair.first;
      ++(passes ? passed : failed);
    }
  }
  EXPECT_GT(passed, 100u);
  EXPECT_GT(failed, 50u);
}

// ---- Quartet subtrees ---------------------------------------------------------------

std::vector<Names> lists(const std::map<int, Names>& subtrees) {
  std::vector<Names> result;
  for (const auto& entry : subtrees)
    result.push_back(entry.second);
  std::sort(result.begin(), result.end());
  return result;
}

TEST(GetQuartetDefBipart, ListsTheCladesThatMeetAtTheBranch) {
  const PhyloTreePtr tree = parseTree("(((a:1,b:1):1,c:1):1,(d:1,e:1):1);");
  const bpp::BipartitionList bipartitions(*tree, true);
  const auto index = [&bipartitions](const Names& side) {
    return static_cast<unsigned int>(whichBipart(bipartitions, side));
  };
  Names outgroup = {"x"};
  EXPECT_EQ(lists(getQuartetDefBipart(*tree, bipartitions, index({"a", "b"}), &outgroup)),
            (std::vector<Names>{{"a"}, {"b"}, {"c"}, {"d", "e"}}));
  EXPECT_EQ(outgroup, (Names{"x", "a", "b"}));
  // A terminal branch: the leaf, and the two clades on the other side.
  EXPECT_EQ(lists(getQuartetDefBipart(*tree, bipartitions, index({"c"}), nullptr)),
            (std::vector<Names>{{"a", "b"}, {"c"}, {"d", "e"}}));
}

}  // namespace
