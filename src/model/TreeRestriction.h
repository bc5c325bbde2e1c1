#ifndef TARNVEL_MODEL_TREERESTRICTION_H
#define TARNVEL_MODEL_TREERESTRICTION_H

#include <string>
#include <vector>

#include "model/SplitTable.h"
#include "model/TreeTypes.h"

// A tree cut down to part of its species in one pass, and the comparison of
// two unrooted topologies through their split sets: the linear forms of
// cutLeaves followed by bpp::TreeTools::haveSameTopology, for trees of
// thousands of species where those take seconds to minutes.

// A copy of `tree` without the leaves named in `names`, unrooted (a root with
// three sons or more), node ids reset. It is the tree that
// cutLeaves(tree, names, false) gives, up to the place of the root: the same
// unrooted topology; a branch that stands for a chain of branches of `tree`
// gets the sum of their lengths (when both of two merged branches have one,
// else the lower one's) and, when the lowest branch of the chain has a
// support, the largest support of the chain. For a tree whose internal
// branches all carry a support, or none does, the supports are those
// cutLeaves gives; a rooted tree's two root branches count as one branch with
// the second son's support, as Bio++ unrooting makes them. Nodes that stay
// keep their names and properties.
// A name that is no leaf makes Bio++'s exception, as for cutLeaves; a name
// given twice counts once. With fewer
// than three leaves left the result is cutLeaves' own. An empty list gives a
// plain copy. O(n).
PhyloTreePtr cutLeavesUnrooted(const PhyloTree& tree, const std::vector<std::string>& names);

// Whether the two trees have the same leaf names and the same unrooted
// topology, wherever their roots: the answer of
// bpp::TreeTools::haveSameTopology, in O(N n / 64) instead of O(n^3 log n).
// Leaf names are expected to be unique in each tree.
bool haveSameUnrootedTopology(const PhyloTree& first, const PhyloTree& second);
// The same answer from the splits of the two trees (computeTreeSplits), for a
// caller that reads them for more: O(N n / 64).
bool haveSameUnrootedTopology(const TreeSplits& first, const TreeSplits& second);

#endif
