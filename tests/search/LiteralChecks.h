#ifndef TARNVEL_TESTS_SEARCH_LITERALCHECKS_H
#define TARNVEL_TESTS_SEARCH_LITERALCHECKS_H

#include <map>
#include <string>
#include <vector>

#include "model/CommonBipart.h"
#include "model/MyBipart.h"
#include "model/RootSides.h"
#include "model/TreeTypes.h"

// The candidate checks written step by step on name lists, with containsAll
// and the Bio++ calls the steps name, whatever the cost: oracles for the
// bitset forms of the program.
namespace tarnvel_test {

// Root number to [side 0, side 1] as name lists.
using RootSideLists = std::map<unsigned int, std::vector<std::vector<std::string>>>;
RootSideLists rootSideLists(const RootSides& rootSides);

// The compatible rootings: the sister search over every root's two sides,
// then one containsAll per side of each root of the list.
std::map<bool, std::vector<unsigned int>> literalCompatibleRoots(
    const RootSideLists& rootSides, const std::vector<unsigned int>& roots,
    const std::vector<std::string>& group, const std::vector<std::string>& excluded);

// The quartet check: re-rooted copies, cloned subtrees, the unrooted gene
// subtree's MyBipart and splits as name lists with a fictive leaf name;
// a strong split fails when it is incompatible with some species split.
bool literalQuartetCheck(const PhyloTree& refTree, const PhyloTree& geneTree,
                         const MyBipart& refBiparts, unsigned int index,
                         const std::vector<std::string>& group, bool noBP, double dflt,
                         double threshold);

// The conflict zone, node by node on the path, every shared node asking
// literalCompatibleRoots again.
std::map<bool, std::vector<unsigned int>> literalConflictZone(
    const PhyloTree& geneTree, const std::vector<std::string>& group, const CommonBipart& common,
    const MyBipart& geneBiparts, const RootSideLists& rootSides,
    const std::vector<unsigned int>& roots, double threshold, bool noBP, double dflt);

}  // namespace tarnvel_test

#endif
