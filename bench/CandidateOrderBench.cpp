// Times the two candidate orders of CommonBipart (by conflict support and by
// branch length) on pairs of related random trees with a given number of
// conflicting gene-tree bipartitions, and, for scale, the literal search for
// the conflicts each group resolves on smaller trees.
//
//   tarnvel_bench_candidateorder [repetitions]
#include <algorithm>
#include <cstdlib>
#include <random>

#include "BenchTiming.h"
#include "model/CommonBipart.h"
#include "support/LiteralCandidateOrder.h"
#include "support/RandomTrees.h"

using tarnvel_bench::medianSeconds;
using tarnvel_bench::report;
using tarnvel_test::RandomTreeOptions;

namespace {

struct TreePair {
  PhyloTreePtr ref;
  PhyloTreePtr gene;
  size_t conflicts = 0;
};

// A reference tree and a gene tree some prune-and-regraft moves away, with
// `conflicts` to 1.5 times `conflicts` conflicting gene bipartitions: moves
// are added one by one until there are enough, starting again on overshoot.
TreePair relatedPair(size_t n, size_t conflicts, bool caterpillar, std::mt19937& rng) {
  RandomTreeOptions options;
  options.supports = true;
  const std::vector<std::string> names = tarnvel_test::speciesNames(n);
  TreePair pair;
  pair.ref = caterpillar ? tarnvel_test::caterpillarTree(names, options, rng)
                         : tarnvel_test::randomTree(names, options, rng);
  for (;;) {
    pair.gene = tarnvel_test::pruneAndRegraft(*pair.ref, 1, options, rng);
    for (;;) {
      pair.conflicts =
          CommonBipart(*pair.ref, *pair.gene, "ref", "gene").getDiffBipart("gene").size();
      if (pair.conflicts >= conflicts)
        break;
      pair.gene = tarnvel_test::pruneAndRegraft(*pair.gene, 1, options, rng);
    }
    if (2 * pair.conflicts <= 3 * conflicts)
      return pair;
  }
}

std::string describe(size_t n, const TreePair& pair, const std::string& shape) {
  return std::to_string(n) + " species, " + std::to_string(pair.conflicts) + " conflicts" + shape;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::mt19937 rng(1108);
  // Each timed call starts from a copy of the object as built, before its
  // branch-length differences are computed.
  CommonBipart built;
  CommonBipart common;
  const auto fresh = [&] { common = built; };
  const auto orderBP = [&] {
    common.computeCommonBipartOrderBP("gene", 0, 90, 0, 100, true, false, 100);
  };
  const auto orderLG = [&] { common.computeCommonBipartOrderLG("gene", 0, 0, 100, false, 100); };
  const auto literal = [&] {
    tarnvel_test::literalCandidateGroups(common, {"ref", "gene", "gene"}, false, 100);
  };

  struct Setting {
    size_t n;
    size_t conflicts;
    bool caterpillar;
  };
  const std::vector<Setting> settings{{1000, 30, false},
                                      {1000, 30, true},
                                      {1000, 300, false},
                                      {2000, 30, false},
                                      {2000, 100, true}};
  for (const Setting& setting : settings) {
    const TreePair pair = relatedPair(setting.n, setting.conflicts, setting.caterpillar, rng);
    const std::string what = describe(setting.n, pair, setting.caterpillar ? ", caterpillars" : "");
    built = CommonBipart(*pair.ref, *pair.gene, "ref", "gene");
    report("support order, " + what, medianSeconds(repetitions, orderBP, fresh));
    report("length order, " + what, medianSeconds(repetitions, orderLG, fresh));
  }

  // The literal search, for scale (each group against every bipartition).
  for (size_t n : {100, 200}) {
    const TreePair pair = relatedPair(n, 30, false, rng);
    built = CommonBipart(*pair.ref, *pair.gene, "ref", "gene");
    report("literal resolved conflicts, " + describe(n, pair, ""),
           medianSeconds(1, literal, fresh));
    report("support order, " + describe(n, pair, ""), medianSeconds(repetitions, orderBP, fresh));
  }
  return 0;
}
