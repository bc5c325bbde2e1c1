#ifndef TARNVEL_TESTS_OUTSIDE_EIGHTSPECIESCHECKS_H
#define TARNVEL_TESTS_OUTSIDE_EIGHTSPECIESCHECKS_H

#include <string>

#include "model/TreeTypes.h"

// Checks of the trees that the real outside programs give on the test
// alignment dna_8species.phy, made along ((((A,B),C),D),(((E,F),G),H)).

namespace tarnvel_test {

// The tree holds the eight species, a support on every inner branch, and the
// split between the two halves along which the data were made. `label` names
// the tree in failure messages.
void expectSupportedEightSpeciesTree(const PhyloTree& tree, const std::string& label);

// The Newick text of the tree without its lengths and supports.
std::string treeShape(const PhyloTree& tree);

// `fitted` has the topology and rooting of `given`, and a length of 0 or more
// on every branch.
void expectLengthsOnTheGivenShape(const PhyloTree& given, const PhyloTree& fitted,
                                  const std::string& label);

}  // namespace tarnvel_test

#endif
