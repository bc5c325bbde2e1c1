#ifndef TARNVEL_SEARCH_SLOW_H
#define TARNVEL_SEARCH_SLOW_H

#include <map>
#include <string>
#include <vector>

#include "model/CommonBipart.h"
#include "model/RootEvents.h"
#include "model/RootSides.h"
#include "model/TreeTypes.h"
#include "search/candidate_walk.h"

// The "Slow" transfer search: candidate groups taken in support order, held to
// non-zero branch lengths in both trees, the quartet check and compatible
// rootings, then the group and the remaining species (its complement) each
// judged by a tf ELW test of the reference subtree on their species against
// the tree tf reconstructs from their sub-alignment. A set of at most three
// species, or of four that the reference tree joins as two pairs at the
// group's branch, is accepted without a test. An accepted group is recorded
// for its compatible rootings; when its complement is rejected, the next level
// searches the complement's reference subtree against the tree reconstructed
// from the complement's sub-alignment.
//
// The search prints nothing of its own: the tf runs print their status lines
// and test tables, and the quartet check its trace. It never changes a tree it
// receives. Each set judged on its sub-alignment leaves, in the current
// directory, "tmp_t1_" + n (a group) or "tmp_t2_" + n (a complement) + ".phy"
// (the sub-alignment), ".tf_tree", ".phy_tf.stats" and, when a test ran,
// ".phy_test.trees", ".tf_test.log" and ".tf_test.log.read"; n is drawn for each
// group that passes the quartet check (from 1 to 100000, the run's shared
// generator) and taken only once both sub-alignment names were created for
// this run, so no two sets, nor two runs in one folder, share files; a
// reserved sub-alignment that no judgement used is removed. Until the
// outermost call returns, every file named after a number the search took is
// registered for removal (common/RunCleanup.h): an interrupted search leaves
// none of them. Failures of the operations called (tf,
// sub-alignment, test reading, quartet check, missing supports) end the run as
// those operations say; nothing is caught here.

// The caches shared by every level and call of one search, created empty by
// the caller: keys are species sets sorted by name. A set counts as judged
// when the p-value and the gene tree both hold it; each judgement on a
// sub-alignment writes all three, replacing earlier values.
// The ELW p-value of the reference subtree (0.5 when both trees had the same
// topology and no test ran).
using ElwByGroup = std::map<std::vector<std::string>, double>;
// TreeTextByGroup (search/candidate_walk.h): the Newick text of the tree tf
// reconstructed for the set, or of the reference subtree compared with it.

// One level of the search: pairs the bipartitions of `ref` and `gene` (same
// species, lengths on every branch, supports on the gene tree's internal
// branches), orders the candidate groups and walks them with FindBipartBP
// from the first. `alnFile` is the alignment that the species' sequences are
// taken from and `alnFormat` its form as writeSubAln names it ("PHYLIP",
// "PHYLIP_SEQ" or "FASTA"); `roots` are the rootings searched, numbered as in
// `rootSides` (the root sides of `events`); `species` are the species of both
// trees. Order: `methodCode` 1 with `methodOrder` "BP" (supports of the gene
// tree's conflicts, groups scoring at least `z1`, ties within `z2`, supports
// scaled by `maxBP`, conflicts at or above `conflictThr` counted as
// supported), "LG" (branch lengths), "none" (refused on standard error) or any
// other name (no candidate); code 2 the "BP" order whatever the name; any
// other code is refused. A set is accepted when its ELW p-value is above
// `testThr`. With `concurrentRuns` above 1, a complement's reconstruction and
// branch-length fit run at the same time (reconstructAndFitBranchLengths):
// same files, report and caches. Costs O(N n / 64) for the pairing and the
// order, plus the walk.
void ProcessTree(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                 const std::string& seqType, const std::string& alnFormat, AllRootsEvents& events,
                 const RootSides& rootSides, const std::vector<unsigned int>& roots,
                 const std::vector<std::string>& species, ElwByGroup& elwByGroup,
                 TreeTextByGroup& geneTreeByGroup, TreeTextByGroup& refTreeByGroup, int methodCode,
                 const std::string& methodOrder, double conflictThr, double z1, double z2,
                 double testThr, double maxBP, int concurrentRuns = 1);

// The walk over `groups` (candidate groups of `cb`, the CommonBipart of `ref`
// as "ref" and `gene` as "gene", each a side of a bipartition both trees
// share) from position `start`, for the rootings `roots`. The first group
// that passes every check and whose sub-alignment does not reject the
// reference topology is recorded in `events` for its compatible rootings,
// with the values that judged its complement: {"NB_SP=": count} for a
// complement small enough to need no test, the six p-values of its test, or
// nothing when it was judged before or no test was needed. A rejected
// complement is searched at the next level; the rootings not compatible with
// the group go on down the list. Rootings for which no group is accepted get
// nothing. Each set is judged on its sub-alignment at most once per search
// (the caches); a judgement costs one tf reconstruction, at most one test
// and, for a complement, one branch-length fit, plus O(k n) to cut the k
// other species out of the reference tree leaf by leaf (about 2 s for a
// small group of a 2,000-species tree).
void FindBipartBP(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                  const std::string& seqType, const std::string& alnFormat, AllRootsEvents& events,
                  int start, const std::vector<std::vector<std::string>>& groups,
                  const CommonBipart& cb, const RootSides& rootSides,
                  const std::vector<unsigned int>& roots, const std::vector<std::string>& species,
                  ElwByGroup& elwByGroup, TreeTextByGroup& geneTreeByGroup,
                  TreeTextByGroup& refTreeByGroup, int methodCode, const std::string& methodOrder,
                  double conflictThr, double z1, double z2, double testThr, double maxBP,
                  int concurrentRuns = 1);

#endif
