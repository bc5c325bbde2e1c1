// The two candidate orders against their literal procedures on random pairs
// of related trees: the same groups in the same order, with the same supports.
#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <random>

#include "model/CommonBipart.h"
#include "support/LiteralCandidateOrder.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_test::LiteralOrder;
using tarnvel_test::RandomTreeOptions;
using tarnvel_test::TreeNames;
using Groups = std::map<tarnvel_test::SpeciesGroup, tarnvel_test::LiteralGroup>;

template <typename T>
T pick(const std::vector<T>& values, std::mt19937& rng) {
  return values[rng() % values.size()];
}

// Supports from a few values, so that scores tie; with `fewLengths`, lengths
// too, so that branch-length differences tie. Leaves get one too: a terminal
// split repeated by a single-son node is a conflict whose support is read.
void redrawValues(PhyloTree& tree, bool fewLengths, std::mt19937& rng) {
  for (bpp::Node* node : tree.getNodes()) {
    if (!node->hasFather())
      continue;
    if (fewLengths)
      node->setDistanceToFather(pick<double>({0.125, 0.25, 0.5}, rng));
    node->setBranchProperty(bpp::TreeTools::BOOTSTRAP,
                            bpp::Number<double>(pick<double>({50, 80, 90, 95, 100}, rng)));
  }
}

struct TreePair {
  PhyloTreePtr ref;
  PhyloTreePtr gene;
};

TreePair drawPair(size_t n, std::mt19937& rng) {
  const std::vector<std::string> names = tarnvel_test::speciesNames(n);
  RandomTreeOptions options;
  options.rooted = rng() % 2 == 0;
  options.multifurcation = rng() % 4 == 0 ? 0.2 : 0.0;
  TreePair pair;
  pair.ref = rng() % 8 == 0 ? tarnvel_test::caterpillarTree(names, options, rng)
                            : tarnvel_test::randomTree(names, options, rng);
  RandomTreeOptions geneOptions = options;
  geneOptions.rooted = rng() % 2 == 0;
  geneOptions.multifurcation = rng() % 4 == 0 ? 0.2 : 0.0;
  geneOptions.singleSonNodes = rng() % 8 == 0 ? 0.1 : 0.0;
  if (n < 12 && rng() % 5 == 0)
    pair.gene = tarnvel_test::randomTree(names, geneOptions, rng);  // unrelated
  else
    pair.gene =
        tarnvel_test::pruneAndRegraft(*pair.ref, 1 + rng() % (2 + n / 25), geneOptions, rng);
  const bool fewLengths = rng() % 3 == 0;
  redrawValues(*pair.ref, fewLengths, rng);
  redrawValues(*pair.gene, fewLengths, rng);
  return pair;
}

struct BPArguments {
  double thresh;
  double threshSig;
  double tol;
  double maxBP;
  bool sigFirst;
};

BPArguments drawBPArguments(std::mt19937& rng) {
  BPArguments a;
  a.thresh = pick<double>({0, 0, 80, 95, 101}, rng);
  a.threshSig = pick<double>({80, 90, 95}, rng);
  a.tol = pick<double>({0, 0, 0, 0.05, 0.5}, rng);
  a.maxBP = pick<double>({100, 100, 90}, rng);
  a.sigFirst = rng() % 2 == 0;
  return a;
}

void orderBP(CommonBipart& common, const std::string& named, const BPArguments& a, bool noBP,
             double dflt) {
  testing::internal::CaptureStdout();  // the equal-score notice
  try {
    common.computeCommonBipartOrderBP(named, a.thresh, a.threshSig, a.tol, a.maxBP, a.sigFirst,
                                      noBP, dflt);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  testing::internal::GetCapturedStdout();
}

LiteralOrder literalBP(const Groups& groups, const BPArguments& a) {
  return tarnvel_test::literalOrderBP(groups, a.thresh, a.threshSig, a.tol, a.maxBP, a.sigFirst);
}

TEST(CandidateOrders, GiveTheLiteralOrdersOnRandomTreePairs) {
  std::mt19937 rng(1108);
  size_t withConflicts = 0;
  size_t placedGroups = 0;
  for (int round = 0; round < 250; ++round) {
    const size_t n = round == 0 ? 150 : 4 + rng() % 27;
    const TreePair pair = drawPair(n, rng);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + tarnvel_test::toNewick(*pair.ref) + " " +
                 tarnvel_test::toNewick(*pair.gene));
    const TreeNames names{"ref", "gene", rng() % 5 == 0 ? "ref" : "gene"};
    const CommonBipart built(*pair.ref, *pair.gene, "ref", "gene");
    if (!built.getDiffBipart(names.named).empty())
      ++withConflicts;

    // Supports read from the trees, or every one the default.
    const bool noBP = rng() % 10 == 0;
    const double dflt = pick<double>({100, 90}, rng);
    CommonBipart literal = built;
    const Groups groups = tarnvel_test::literalCandidateGroups(literal, names, noBP, dflt);

    // The support order, then a second one on the same object: the order is
    // replaced and the supports map gains the second call's entries.
    const BPArguments first = drawBPArguments(rng);
    const BPArguments second = drawBPArguments(rng);
    CommonBipart fast = built;
    orderBP(fast, names.named, first, noBP, dflt);
    const LiteralOrder expected = literalBP(groups, first);
    EXPECT_EQ(fast.getRmGpOrderBP(), expected.order);
    EXPECT_EQ(fast.getMapGpBpConflictBipsRm(), expected.supportsMap);
    placedGroups += expected.order.size();

    orderBP(fast, names.named, second, noBP, dflt);
    const LiteralOrder expectedAgain = literalBP(groups, second);
    std::map<tarnvel_test::SpeciesGroup, std::vector<double>> merged = expected.supportsMap;
    for (const auto& entry : expectedAgain.supportsMap)
      merged[entry.first] = entry.second;
    EXPECT_EQ(fast.getRmGpOrderBP(), expectedAgain.order);
    EXPECT_EQ(fast.getMapGpBpConflictBipsRm(), merged);

    // The length order, on a fresh object and after the support order, which
    // it replaces wholly.
    const double tol = pick<double>({0, 0, 0.1}, rng);
    const LiteralOrder expectedLg = tarnvel_test::literalOrderLG(groups, tol);
    CommonBipart fastLg = built;
    fastLg.computeCommonBipartOrderLG(names.named, 0, tol, 100, noBP, dflt);
    EXPECT_EQ(fastLg.getRmGpOrderBP(), expectedLg.order);
    EXPECT_EQ(fastLg.getMapGpBpConflictBipsRm(), expectedLg.supportsMap);
    fast.computeCommonBipartOrderLG(names.named, 0, tol, 100, noBP, dflt);
    EXPECT_EQ(fast.getRmGpOrderBP(), expectedLg.order);
    EXPECT_EQ(fast.getMapGpBpConflictBipsRm(), expectedLg.supportsMap);
  }
  // The draws must exercise the orders, not only empty ones.
  EXPECT_GT(withConflicts, 200u);
  EXPECT_GT(placedGroups, 1000u);
}

}  // namespace
