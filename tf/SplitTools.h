#ifndef TARNVEL_TF_SPLITTOOLS_H
#define TARNVEL_TF_SPLITTOOLS_H

#include <string>
#include <vector>

#include "common/TreeTypes.h"

// Trees compared as unrooted trees, branch by branch: each branch is known by
// the split of the leaves it makes, whatever the rooting.

namespace tf {

// The leaf names of a tree, sorted. Throws TfFailure when a leaf has no name
// or a name occurs twice. O(n log n).
std::vector<std::string> sortedLeafNames(const PhyloTree& tree);

// Whether the two trees hold the same leaves and the same branches once both
// are unrooted. O(n^2).
bool haveSameUnrootedTopology(const PhyloTree& first, const PhyloTree& second);

// Gives every branch of `target` the length of the branch of `fitted` that
// makes the same split, keeping the topology, rooting, names and supports of
// `target`; the root keeps no length. The two branches under a root of two
// sons make one split, whose length they share in halves (any other set of
// branches making one split shares its length evenly). Throws TfFailure when
// the leaves differ, when `fitted` lacks a branch of `target` or a length.
// O(n^2).
void copyLengthsBySplits(PhyloTree& target, const PhyloTree& fitted);

// Renames the leaves of `tree` whose name is a key of `names` to its value.
// O(n log n).
void renameLeaves(PhyloTree& tree, const std::vector<std::pair<std::string, std::string>>& names);

}  // namespace tf

#endif
