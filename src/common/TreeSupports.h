#ifndef TARNVEL_COMMON_TREESUPPORTS_H
#define TARNVEL_COMMON_TREESUPPORTS_H

#include "common/TreeTypes.h"

namespace tarnvel {

// A copy of `tree` in which no node carries a support value; every other
// property, name, length and id stays. O(n).
PhyloTreePtr withoutSupports(const PhyloTree& tree);

}  // namespace tarnvel

#endif
