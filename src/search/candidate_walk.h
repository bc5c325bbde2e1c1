#ifndef TARNVEL_SEARCH_CANDIDATE_WALK_H
#define TARNVEL_SEARCH_CANDIDATE_WALK_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/CommonBipart.h"
#include "model/RootSides.h"
#include "model/TreeTypes.h"

// The walk over a level's ordered candidate groups that both transfer
// searches without look-ahead share, and the caches they hand from level to
// level. Keys of the caches are species sets sorted by name.

// Newick text (lengths and supports) of a tree kept for a species set.
using TreeTextByGroup = std::map<std::vector<std::string>, std::string>;

// One candidate group at the moment it is judged: `group` and `complement`
// (the other species of the level) sorted by name without repeats,
// `refIndex` its bipartition in the reference tree's MyBipart, and the
// rootings of the walk divided into those under which it can be a transfer
// (`compatibleRoots`, possibly none) and the others.
struct WalkedCandidate {
  const std::vector<std::string>& group;
  const std::vector<std::string>& complement;
  unsigned int refIndex;
  const std::vector<unsigned int>& compatibleRoots;
};

// Judges one candidate: answers true when the group is accepted (the caller
// then has recorded its event and searched what remains).
using CandidateJudge = std::function<bool(const WalkedCandidate&)>;

// Walks `groups` (candidate groups of `cb`, the CommonBipart of `ref` as
// "ref" and `gene` as "gene", each a side of a bipartition both trees share)
// from position `start` for the rootings `roots` of `rootSides`; `species`
// are the species of both trees. A group whose branch has length 0 in either
// tree, or that fails the quartet check (supports read as noBP, dflt, at
// `conflictThr`), is passed over; every other is handed to `judge` with its
// compatible rootings. Once a group is accepted, the walk goes on with the
// next group for the rootings that were not compatible with it, and ends
// when there are none. A group that is no shared bipartition throws
// bpp::Exception, its text starting with `walkName`. Costs one quartet check
// and O(N n / 64) for the compatible rootings per group checked, plus the
// judgements.
void walkCandidates(const PhyloTree& ref, const PhyloTree& gene, int start,
                    const std::vector<std::vector<std::string>>& groups, const CommonBipart& cb,
                    const RootSides& rootSides, const std::vector<unsigned int>& roots,
                    const std::vector<std::string>& species, bool noBP, double dflt,
                    double conflictThr, const std::string& walkName,
                    const CandidateJudge& judge);

#endif
