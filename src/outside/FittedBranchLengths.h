#ifndef TARNVEL_OUTSIDE_FITTEDBRANCHLENGTHS_H
#define TARNVEL_OUTSIDE_FITTEDBRANCHLENGTHS_H

#include "model/TreeTypes.h"

// Branch lengths that an outside program fitted on a fixed topology, brought
// back onto the tree it was given. Tree programs return the fitted tree
// unrooted and rooted wherever they like (RAxML: at the father of a leaf), and
// refuse or resolve multifurcations; matching branches by the split of the
// species they define keeps the given tree's rooting and its own branches.

namespace tarnvel {

// True when some node other than the root has more than two sons, or the
// root more than three: a tree RAxML refuses. O(n).
bool hasMultifurcation(const PhyloTree& tree);

// A copy of `tree` in which every node with too many sons (see
// hasMultifurcation) is resolved arbitrarily: its last two sons are grouped
// under a new node without branch length, again and again, until it has two
// sons (three at the root). Node ids of the copy are renumbered. Returns a new
// tree owned by the caller. O(n).
PhyloTreePtr resolveMultifurcations(const PhyloTree& tree);

// A copy of `given` (every property kept) in which each branch takes the
// length of the branch of `fitted` that splits the species the same way,
// compared unrooted; the branch of `fitted` may lie in a resolution of a
// multifurcation of `given`, whose extra branches are ignored. The two
// branches below a root with two sons form one unrooted branch: its fitted
// length is shared between them in the proportion of their lengths in
// `given`, or in halves when they have no positive lengths there. Throws
// tarnvel::RunFailure when the two trees do not hold the same species or
// `fitted` lacks a split of `given` or its length. O(n^2 / 64 + n log n).
PhyloTreePtr copyFittedBranchLengths(const PhyloTree& given, const PhyloTree& fitted);

}  // namespace tarnvel

#endif
