#ifndef TARNVEL_SEARCH_FASTFWD_H
#define TARNVEL_SEARCH_FASTFWD_H

#include <map>
#include <string>
#include <vector>

#include "model/CommonBipart.h"
#include "model/RootEvents.h"
#include "model/RootSides.h"
#include "model/TreeTypes.h"
#include "search/check_candidate_fastFWD.h"

// The Fast search: for a reference and a gene tree over the same species and
// a list of rootings, the candidate groups are taken in the order of the
// supports of the conflicts their removal resolves; the first group that
// passes the acceptance test and resolves a supported conflict is recorded as
// a transfer for the rootings under which it holds. A group that resolves only
// weak conflicts but lies in the conflict zone of a supported one is accepted
// when a look-ahead (up to the current depth, one removable group per step)
// reaches a group that resolves a supported conflict: the whole chain is then
// recorded. The search goes on with both trees cut of the accepted species,
// and walks the same candidates again for the rootings the group did not hold
// for. Transfers and information lines (dead ends, depth limits) are recorded
// in the events object per rooting.
//
// Trees are read, never changed; the cut trees made on the way belong to the
// search and are freed when it no longer needs them. While debug::on is set,
// every step is traced and every check is made as it comes; otherwise the
// verdicts of the checks on a pair of trees are remembered (per candidate
// group: the shape checks, the compatible rootings, the agreement of the two
// trees on the group, the conflict zone), and so are the look-ahead steps of a
// search level, which gives the same events with fewer checks made again.

// Species group to a text; the search hands these maps on without reading them.
using GroupTextCache = std::map<std::vector<std::string>, std::string>;
// The groups removed one after the other by a look-ahead, the candidate first.
using GroupChain = std::vector<std::vector<std::string>>;
// Each chain group to the supports of the conflicts its removal resolves.
using ChainSupports = std::map<std::vector<std::string>, std::vector<double>>;

// One search level: builds the CommonBipart ("ref", "gene") of the two trees;
// without a conflicting gene bipartition of support at or above
// `conflictThreshold` it prints "No statistically supported conflicting
// bipartition." and "END." and returns; an `orderName` other than "BP" throws
// bpp::Exception; otherwise it orders the candidates by conflict support
// (`orderThreshold`, `scoreTolerance` and `supportDivisor` as the order's
// thresh, tol and maxBP) and walks them from the first one.
// `species` are the trees' species; `roots` the rootings searched, numbers of
// `rootSides` (the rootings of the tree the run started from). `deepestDepth`
// is the deepest look-ahead reached so far on this search path (0 at the
// start), `maxDepth` the look-ahead depth (0: none). `alnFile`, the two text
// maps and `lastValue` are not read.
// Cost: one CommonBipart and candidate order per level, the checks of each
// candidate examined, and a look-ahead step (one CommonBipart and order of the
// cut trees, plus the checks of its candidates) per depth for each candidate
// that resolves only weak conflicts.
void ProcessTreeFastFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                        const std::string& alnFile, AllRootsEvents& events,
                        const RootSides& rootSides, const std::vector<unsigned int>& roots,
                        const std::vector<std::string>& species, CommonBipartCache& cbByGroup,
                        const GroupTextCache& geneTreeByGroup, const GroupTextCache& refTreeByGroup,
                        const std::string& orderName, double conflictThreshold,
                        double orderThreshold, double scoreTolerance, double supportDivisor,
                        int deepestDepth, int maxDepth, double lastValue);

// The same search, each level keeping its comparison of the two trees while
// deeper levels run as long as the comparisons kept stay within about
// `keptComparisonsBytes` (the form above: 256 MiB); a level beyond frees its
// own and makes it again when a further walk needs it. The events and what the
// search prints do not depend on it: it trades memory for time.
void ProcessTreeFastFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                        const std::string& alnFile, AllRootsEvents& events,
                        const RootSides& rootSides, const std::vector<unsigned int>& roots,
                        const std::vector<std::string>& species, CommonBipartCache& cbByGroup,
                        const GroupTextCache& geneTreeByGroup, const GroupTextCache& refTreeByGroup,
                        const std::string& orderName, double conflictThreshold,
                        double orderThreshold, double scoreTolerance, double supportDivisor,
                        int deepestDepth, int maxDepth, double lastValue,
                        size_t keptComparisonsBytes);

// The walk over the candidates `candidates` of one level (from `common`, the
// CommonBipart of the two trees, ordered), from position `start`, for
// `roots`. `firstLookAhead` is the position of the first candidate that passed
// the acceptance test without resolving a supported conflict (-1 while none);
// `currentDepth` the look-ahead depth of this walk. A walk that runs out of
// candidates walks them again one depth further, from the first look-ahead
// candidate, up to `maxDepth`, then once more at depth 0, where a candidate in
// a conflict zone is accepted without look-ahead; at depth 0 it records the
// dead end. A walk given the start -1 (no look-ahead candidate known) has
// nothing left to examine and counts as having run out. `noBP` and `dflt` are
// the support pair of every support read; `orderName` and the two values of
// the order, the text maps, `alnFile` and `unused` are handed on or not read.
void FindBipartFastFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                       const std::string& alnFile, AllRootsEvents& events, int start,
                       int firstLookAhead, const std::vector<std::vector<std::string>>& candidates,
                       const CommonBipart& common, const RootSides& rootSides,
                       const std::vector<unsigned int>& roots,
                       const std::vector<std::string>& species, CommonBipartCache& cbByGroup,
                       const GroupTextCache& geneTreeByGroup, const GroupTextCache& refTreeByGroup,
                       const std::string& orderName, double conflictThreshold,
                       double orderThreshold, double scoreTolerance, double supportDivisor,
                       bool noBP, int deepestDepth, int currentDepth, int maxDepth, double dflt,
                       bool unused);

// One look-ahead step on trees already cut of every group of `chain`: the
// first candidate of these trees (ordered as a level orders them) that passes
// the acceptance test for `rootsIn` is appended to `chain`, its supports
// stored in `chainSupports` and its rootings written to `rootsOut` when it
// resolves a supported conflict (result 1) or lies in the conflict zone of one
// for some rooting (result 0, the zone's rootings). Result 2 when no candidate
// qualifies, and 0 without any change when the trees have no supported
// conflict left. `rootsIn` is read before `rootsOut` is written, so both may
// be the same vector. `orderName`, the text maps and `unused` are not read.
int FindBipartFastLookolookFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                               const std::vector<unsigned int>& rootsIn,
                               std::vector<unsigned int>& rootsOut, CommonBipartCache& cbByGroup,
                               const RootSides& rootSides, const GroupTextCache& geneTreeByGroup,
                               const GroupTextCache& refTreeByGroup, const std::string& orderName,
                               double conflictThreshold, double orderThreshold,
                               double scoreTolerance, double supportDivisor, bool noBP,
                               GroupChain& chain, ChainSupports& chainSupports, double dflt,
                               bool unused);

#endif
