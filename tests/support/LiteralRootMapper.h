#ifndef TARNVEL_TESTS_SUPPORT_LITERALROOTMAPPER_H
#define TARNVEL_TESTS_SUPPORT_LITERALROOTMAPPER_H

#include <map>
#include <vector>

#include "model/RootEvents.h"
#include "model/TreeTypes.h"

namespace tarnvel_test {

// The root map written out step for step, kept as the oracle of
// treeRootMapper: a copy of the full tree rooted on the first kept species
// by name, its nodes marked (mapSupprSpEvent), the rootings around each
// removed clade found by testing every full bipartition against the clade
// (equivalRMAncRMNodes), then every other full rooting looked up by the names
// of its side 0 less the removed species. About n^2.25 for n species.
std::map<unsigned int, unsigned int> literalTreeRootMapper(const PhyloTree& fullTree,
                                                           const PhyloTree& prunedTree,
                                                           const AllRootsEvents& fullEvents,
                                                           const AllRootsEvents& prunedEvents,
                                                           const std::vector<unsigned int>& roots);

}  // namespace tarnvel_test

#endif
