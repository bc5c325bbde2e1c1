// Times the candidate checks of the search on pairs of related random trees:
// the compatible rootings, the quartet check, the agreement of the two trees
// on a group and on its complement, and the conflict zone; for scale, the
// literal cut leaf by leaf with Bio++'s topology test on a smaller tree.
//
//   tarnvel_bench_candidatechecks [repetitions]
#include <Bpp/Phyl/TreeTools.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "BenchTiming.h"
#include "model/CommonBipart.h"
#include "model/PhyloUtilities.h"
#include "model/SplitTable.h"
#include "search/check_candidate_fastFWD.h"
#include "support/RandomTrees.h"

namespace {

using Names = std::vector<std::string>;
using tarnvel_bench::medianSeconds;
using tarnvel_test::RandomTreeOptions;

// A 72-character column instead of the default 64, so the longer labels, which carry species
// counts, line up.
void report(const std::string& what, double seconds) { tarnvel_bench::report(what, seconds, 72); }

// The reference index of the shared bipartition whose smaller side is
// closest to `size` species.
unsigned int sharedNear(const CommonBipart& common, size_t size) {
  // Ties keep the earlier index, because only a strictly smaller gap replaces `best`; the size
  // compared is the count of species on side 0.
  const MyBipart& ref = *common.getBipart("ref");
  unsigned int best = common.getCommonBiparts().begin()->first;
  size_t bestGap = SIZE_MAX;
  for (const auto& pair : common.getCommonBiparts()) {
    const size_t count = ref.getSide0Bits(pair.first).count();
    // The absolute difference is taken in two cases because size_t cannot go negative: with a side
    // of 25 and a target of 30, the gap is 30 - 25 = 5.
    const size_t gap = count > size ? count - size : size - count;
    if (gap < bestGap) {
      best = pair.first;
      bestGap = gap;
    }
  }
  return best;
}

}  // namespace

int main(int argc, char* argv[]) {
  // At least one repetition; atoi returns 0 on text that is not a number, which the max turns into
  // 1.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::mt19937 rng(2025);
  RandomTreeOptions options;
  options.supports = true;

  const size_t n = 2000;
  const Names names = tarnvel_test::speciesNames(n);
  const PhyloTreePtr ref = tarnvel_test::randomTree(names, options, rng);
  // The gene tree is n / 100 = 20 prune-and-regraft moves away from the reference, so most of
  // their bipartitions are shared.
  const PhyloTreePtr gene = tarnvel_test::pruneAndRegraft(*ref, n / 100, options, rng);
  const CommonBipart common(*ref, *gene, "ref", "gene");
  const MyBipart& refBiparts = *common.getBipart("ref");
  const MyBipart& geneBiparts = *common.getBipart("gene");
  const RootSides rootSides = computeTreeSplits(*ref).table;
  // Every bipartition of the reference's split table is passed as a candidate rooting, numbered 0
  // to count - 1.
  std::vector<unsigned int> roots;
  for (unsigned int i = 0; i < rootSides.getNumberOfBipartitions(); ++i)
    roots.push_back(i);

  // Two shared groups, near 30 and near 600 species, show how each check grows with the size of
  // the group.
  for (size_t target : {30, 600}) {
    const unsigned int index = sharedNear(common, target);
    // Side 0 is the group, the same side `sharedNear` counted, and side 1 its complement.
    const Names group = refBiparts.getBipartSides(index)[0];
    const Names complement = refBiparts.getBipartSides(index)[1];
    const std::string what = ", " + std::to_string(group.size()) + " of 2,000 species";
    report("getCompatibleRoots, every rooting" + what, medianSeconds(repetitions, [&] {
             getCompatibleRoots(rootSides, roots, group, complement);
           }));
    report("isQuartetBuenBPCheck" + what, medianSeconds(repetitions, [&] {
             isQuartetBuenBPCheck(*ref, *gene, refBiparts, index, group, false, 100, 80);
           }));
    report("isQuartetBuenBPCheck, the complement as group" + what, medianSeconds(repetitions, [&] {
             isQuartetBuenBPCheck(*ref, *gene, refBiparts, index, complement, false, 100, 80);
           }));
    report("areStatAgreeingSubtrees on the group" + what, medianSeconds(repetitions, [&] {
             // A fresh cache for each run, so no repetition reuses what an earlier one stored.
             CommonBipartCache cache;
             areStatAgreeingSubtrees(*ref, *gene, group, complement, cache, 80, false, 100);
           }));
    report("areStatAgreeingSubtrees on the complement" + what, medianSeconds(repetitions, [&] {
             CommonBipartCache cache;
             areStatAgreeingSubtrees(*ref, *gene, complement, group, cache, 80, false, 100);
           }));
    report("checkRmNSTHConflictZone, every rooting" + what, medianSeconds(repetitions, [&] {
             checkRmNSTHConflictZone(*gene, group, common, geneBiparts, rootSides, roots, 0, false,
                                     100);
           }));
  }

  // For scale: the literal cut, leaf by leaf, and Bio++'s topology test.
  for (size_t small : {100, 300}) {
    // Each small-tree case is timed once rather than `repetitions` times.
    const Names smallNames = tarnvel_test::speciesNames(small);
    const PhyloTreePtr tree = tarnvel_test::randomTree(smallNames, options, rng);
    const PhyloTreePtr other = tarnvel_test::pruneAndRegraft(*tree, 2, options, rng);
    // The cut is the first tenth of the names: 10 leaves of 100, 30 of 300.
    const Names cut(smallNames.begin(), smallNames.begin() + static_cast<long>(small / 10));
    const std::string what = ", " + std::to_string(small) + " species";
    report("cutLeaves of 10 % of the leaves" + what,
           medianSeconds(1, [&] { cutLeaves(*tree, cut, false); }));
    report("bpp::TreeTools::haveSameTopology" + what,
           medianSeconds(1, [&] { bpp::TreeTools::haveSameTopology(*tree, *other); }));
  }
  return 0;
}
