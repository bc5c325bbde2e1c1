#ifndef TARNVEL_MODEL_PHYLOUTILITIES_H
#define TARNVEL_MODEL_PHYLOUTILITIES_H

#include "model/TreeTypes.h"

// Tree helpers: each works on a copy and returns a new tree owned by the
// caller; the given tree is never changed.

// A copy of `tree` in which no node carries a support value; every other
// property, name, length and id stays. O(n).
PhyloTreePtr rmBootstrapValues(const PhyloTree& tree);

#endif
