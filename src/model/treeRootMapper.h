#ifndef TARNVEL_MODEL_TREEROOTMAPPER_H
#define TARNVEL_MODEL_TREEROOTMAPPER_H

#include <map>
#include <string>
#include <vector>

#include "model/RootEvents.h"
#include "model/SplitTable.h"
#include "model/TreeTypes.h"

// A full root number with no counterpart in the pruned tree maps to this
// value, which the events report prints as a rooting without events.
constexpr unsigned int NO_PRUNED_ROOT = static_cast<unsigned int>(-1);

// For every root number of `fullTree`, the root number of `prunedTree` (the
// same tree less some species) that stands for the same rooting once the
// removed species are gone. A rooting inside a removed clade, on the branch
// above it, or above the node it hangs from maps to the pruned branch that
// last branch merges into ("above": towards the first kept species by name).
// When nothing was removed (or nothing is left), it prints the full events
// for `roots` and returns an empty map. Neither tree is changed; `fullEvents`
// is that of `fullTree` and `prunedEvents` that of `prunedTree`, whose leaves
// are leaves of `fullTree`; leaf names are distinct (as the run requires).
// O(N + k^2 / 64) time for N nodes of the full tree and k kept species, plus
// the index of the pruned tree's root sides; O(N + k log k / 64) memory. The
// full tree's root sides are not read.
std::map<unsigned int, unsigned int> treeRootMapper(const PhyloTree& fullTree,
                                                    const PhyloTree& prunedTree,
                                                    const AllRootsEvents& fullEvents,
                                                    const AllRootsEvents& prunedEvents,
                                                    const std::vector<unsigned int>& roots);

// Marks `node` and every node below with the branch property RM: "x" when
// every leaf below is removed, "1" when no son is marked "x", "0" otherwise.
void mapSupprSpEvent(bpp::Node* node, const std::vector<std::string>& removedSpecies);

// Adds, for each removed clade at or below `node` (a node marked "x" whose
// father is not), its top node id to the id of the node it hangs from.
void equivalRMAncRMNodes(const bpp::Node* node, std::map<unsigned int, unsigned int>& cladeMap);

// The root-map entries of the rootings around the removed clades of a tree
// marked by mapSupprSpEvent: the branch above each attachment node, the
// branches inside each clade and the branch above it. `fullLeaves` is not read.
std::map<unsigned int, unsigned int> equivalRMAncRMNodes(
    const PhyloTree& markedTree, const std::vector<std::string>& fullLeaves,
    const std::vector<std::string>& removedSpecies, const SplitTable& fullList,
    const SplitTable& prunedList);

#endif
