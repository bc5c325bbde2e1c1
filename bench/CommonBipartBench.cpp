// Times the construction of a CommonBipart (both bipartition lists, the
// lengths and the pairing of identical bipartitions) on pairs of random trees,
// and, for scale, the literal pairwise comparison on small trees.
//
//   tarnvel_bench_commonbipart [repetitions]
#include <Bpp/Phyl/BipartitionList.h>

#include <cstdlib>
#include <random>

#include "BenchTiming.h"
#include "model/CommonBipart.h"
#include "support/LiteralBipartitions.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel_bench::medianSeconds;
using tarnvel_bench::report;
using tarnvel_test::RandomTreeOptions;

}  // namespace

int main(int argc, char* argv[]) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A fixed seed, so every run builds the same trees.
  std::mt19937 rng(2024);
  RandomTreeOptions options;
  options.supports = true;

  for (size_t n : {500, 2000}) {
    const std::vector<std::string> names = tarnvel_test::speciesNames(n);
    const PhyloTreePtr ref = tarnvel_test::randomTree(names, options, rng);
    // The related tree is n / 100 moves from the reference (5 for 500 species, 20 for 2000); the
    // unrelated one is drawn on its own over the same names.
    const PhyloTreePtr related = tarnvel_test::pruneAndRegraft(*ref, n / 100, options, rng);
    const PhyloTreePtr unrelated = tarnvel_test::randomTree(names, options, rng);
    const PhyloTreePtr caterpillar = tarnvel_test::caterpillarTree(names, options, rng);
    const PhyloTreePtr caterpillar2 =
        tarnvel_test::pruneAndRegraft(*caterpillar, n / 100, options, rng);
    const std::string size = std::to_string(n) + " species";
    report("CommonBipart, " + size + ", related random trees",
           medianSeconds(repetitions, [&] { CommonBipart(*ref, *related, "ref", "gene"); }));
    report("CommonBipart, " + size + ", unrelated random trees",
           medianSeconds(repetitions, [&] { CommonBipart(*ref, *unrelated, "ref", "gene"); }));
    report("CommonBipart, " + size + ", related caterpillars", medianSeconds(repetitions, [&] {
             CommonBipart(*caterpillar, *caterpillar2, "ref", "gene");
           }));
  }

  // The literal pairing, for scale: every bipartition against every other.
  for (size_t n : {50, 100}) {
    const std::vector<std::string> names = tarnvel_test::speciesNames(n);
    const PhyloTreePtr ref = tarnvel_test::randomTree(names, options, rng);
    const PhyloTreePtr related = tarnvel_test::pruneAndRegraft(*ref, 2, options, rng);
    // Both bipartition lists are built outside the timed lambda, so the literal timing covers only
    // the pairing.
    const bpp::BipartitionList list1(*ref, true);
    const bpp::BipartitionList list2(*related, true);
    report("literal pairing only, " + std::to_string(n) + " species",
           medianSeconds(1, [&] { tarnvel_test::literalCommonBiparts(list1, list2); }));
    // The full construction on the same small pair, for comparison with the literal pairing just
    // above.
    report("CommonBipart, " + std::to_string(n) + " species",
           medianSeconds(repetitions, [&] { CommonBipart(*ref, *related, "ref", "gene"); }));
  }
  return 0;
}
