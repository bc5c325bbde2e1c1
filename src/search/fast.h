#ifndef TARNVEL_SEARCH_FAST_H
#define TARNVEL_SEARCH_FAST_H

#include <map>
#include <string>
#include <vector>

#include "model/CommonBipart.h"
#include "model/RootEvents.h"
#include "model/RootSides.h"
#include "model/TreeTypes.h"
#include "search/candidate_walk.h"

// The "Fast" transfer search without look-ahead: the walk of the Slow search
// (candidate groups in support order, non-zero branch lengths in both trees,
// the quartet check, compatible rootings), where a group and its complement
// are judged by comparing the reference and gene trees restricted to their
// species instead of by tests on sub-alignments. It runs no outside program
// and writes no file; it prints only "No statistically supported conflicting
// bipartition." and "END." for a level without a supported conflict (also a
// nested level), and the quartet check's trace. It never changes a tree it
// receives. The run's driver sends "Fast" to the search with look-ahead; this
// one is kept as a library routine.

// Species set, sorted by name, to the CommonBipart ("ref", "gene") of the two
// trees restricted to it; written the first time the set is compared and its
// topologies differ, read at every later comparison. Created empty by the
// caller and shared by every level of one search.
using CommonBipartByGroup = std::map<std::vector<std::string>, CommonBipart>;

// One level of the search: pairs the bipartitions of `ref` and `gene` (same
// species, lengths on every branch, supports on the gene tree's internal
// branches unless they are ignored), and ends the level with the message
// above when no conflicting gene bipartition reaches `conflictThr`. Else it
// orders the candidate groups and walks them with FindBipartFast from the
// first, for the rootings `roots` numbered as in `rootSides` (the root sides
// of `events`); `species` are the species of both trees.
// `methodCode` 3: supports read from the gene tree; `methodOrder` "BP"
// (groups reaching `conflictThr` first, scores at least `z1`, ties within
// `z2`, supports scaled by `maxBP`), "LG" (branch lengths, ties within `z2`),
// "none" (refused on standard error) or any other name (no candidate).
// `methodCode` 4: supports ignored (every conflict counts as supported) and
// always the "BP" order. Any other code is refused on standard error. The
// last double is not read; `alnFile`, `geneTreeByGroup` and `refTreeByGroup`
// are only handed on. Costs O(N n / 64) for the pairing and the order, plus
// the walk.
void ProcessTreeFast(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                     AllRootsEvents& events, const RootSides& rootSides,
                     const std::vector<unsigned int>& roots,
                     const std::vector<std::string>& species, CommonBipartByGroup& cbByGroup,
                     TreeTextByGroup& geneTreeByGroup, TreeTextByGroup& refTreeByGroup,
                     int methodCode, const std::string& methodOrder, double conflictThr, double z1,
                     double z2, double maxBP, double);

// The walk over `groups` (candidate groups of `cb`, the CommonBipart of `ref`
// as "ref" and `gene` as "gene") from position `start`, for the rootings
// `roots`. The first group that passes every check and is accepted is
// recorded in `events` for its compatible rootings, with "BP1", "BP2", ...
// the supports of the conflicts its removal resolves (as the order of `cb`
// stored them). A set (group, then complement) is accepted when it holds at
// most three species, or when the two trees cut down to it have the same
// topology, or else when no conflicting bipartition of the cut gene tree
// reaches `conflictThr` (supports read as `noBP`, `dflt`), judged on the
// CommonBipart of `cbByGroup`. A rejected complement is searched at the next
// level on both trees cut down to it; the rootings not compatible with the
// group go on down the list. The last bool is not read; `alnFile`, the tree
// caches, `methodCode`, `methodOrder`, `z1`, `z2` and `maxBP` are handed on.
// Each judgement costs O(k n) to cut the k other species out of both trees
// leaf by leaf, plus O(N n / 64) for a comparison.
void FindBipartFast(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                    AllRootsEvents& events, int start,
                    const std::vector<std::vector<std::string>>& groups, const CommonBipart& cb,
                    const RootSides& rootSides, const std::vector<unsigned int>& roots,
                    const std::vector<std::string>& species, CommonBipartByGroup& cbByGroup,
                    TreeTextByGroup& geneTreeByGroup, TreeTextByGroup& refTreeByGroup,
                    int methodCode, const std::string& methodOrder, double conflictThr, double z1,
                    double z2, double maxBP, bool noBP, double dflt, bool);

#endif
