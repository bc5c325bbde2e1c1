#ifndef TARNVEL_TESTS_SUPPORT_LITERALCUTLEAVES_H
#define TARNVEL_TESTS_SUPPORT_LITERALCUTLEAVES_H

#include <string>
#include <vector>

#include "model/TreeTypes.h"

namespace tarnvel_test {

// The leaf-by-leaf cut written out step for step, kept as the oracle of
// cutLeaves: for each name in turn, a re-rooted copy of the current tree
// (bppReRoot on the first leaf of another name, in leaf order) loses the leaf,
// its father merged into the brother (lengths summed; the larger support kept
// unless `rmBP`, which first makes a copy without any support). A copy or two
// of the whole tree per leaf.
PhyloTreePtr literalCutLeaves(const PhyloTree& tree, const std::vector<std::string>& names,
                              bool rmBP);

// The tree's Newick text (supports and lengths) followed by the node ids in
// node order, to compare two trees node for node.
std::string newickWithIds(const PhyloTree& tree);

// Every node in node order (sons before their father): id, name, length and
// branch properties to the last bit (hexadecimal floats), number of sons.
// Two trees with the same text are the same node for node.
std::string exactTreeText(const PhyloTree& tree);

}  // namespace tarnvel_test

#endif
