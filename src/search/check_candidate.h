#ifndef TARNVEL_SEARCH_CHECK_CANDIDATE_H
#define TARNVEL_SEARCH_CHECK_CANDIDATE_H

#include <Bpp/Phyl/BipartitionList.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/MyBipart.h"
#include "model/RootSides.h"
#include "model/SpeciesBitset.h"
#include "model/TreeTypes.h"

// The candidate checks that both search methods share: the quartet check of a
// group's inner shape, the rootings under which a group can be a transfer, and
// the clades that meet at one branch. They read the trees and never change
// them; every re-rooted copy they make is their own.

// A root list divided in two: key true the roots that pass, key false the
// others, each in the order of the list; both keys are always present.
using RootVerdict = std::map<bool, std::vector<unsigned int>>;

// The quartet check: whether the gene tree leaves the top of the group's
// subtree in the reference tree uncontradicted, both subtrees seen from the
// rest of the tree (a fictive leaf standing for it).
//
// `group` is one side of bipartition `index` of `refBiparts` (the reference
// tree's bipartitions) and a clade of both trees seen unrooted. A group of at
// most two species passes without reading the trees. Otherwise both trees are
// rooted on side 0 of that bipartition; the species clades are the leaf sets
// of the sons of the group's top node in the reference tree, and the gene
// splits are the non-trivial bipartitions of the group's subtree in the gene
// tree, unrooted, each with the fictive leaf on the side that holds the most
// whole clades of that subtree's top (both sides when they hold as many), and
// weighted by the support of its branch (noBP, dflt as for
// MyBipart::getBipartBP). The group fails when a gene split of weight at or
// above `threshold` is incompatible with the split between one species clade
// and the rest of the group plus the fictive leaf; with two species clades,
// that is when it is compatible with only one of the two species splits, or
// with neither. A top with three sons or more in either tree is read the same
// way: a multifurcation asserts no grouping of its clades, so only a gene split
// that cuts across a species clade contradicts it.
//
// Draws the fictive leaf's number from the run's shared generator, every
// check past the two-species rule. Traces its steps.
// Costs O(n) to find the group's top in both trees and O(g^2 / 64) for a
// group of g species; when the group is the larger side of its branch, or a
// clade that holds the gene tree's root, a re-rooted copy of the gene tree
// (O(n), a few milliseconds at 2,000 species) is made as well. A top node
// with fewer than two sons in the reference tree, or no root son holding
// exactly the group after re-rooting, throws bpp::Exception; failures of the
// re-rooting and of the support reading end the run as those operations say.
bool isQuartetBuenBPCheck(const PhyloTree& refTree, const PhyloTree& geneTree,
                          const MyBipart& refBiparts, unsigned int index,
                          const std::vector<std::string>& group, bool noBP, double dflt,
                          double threshold);

// Number of quartet checks made so far in this run (the number the trace
// shows), wrapping at 2^32.
std::uint32_t getQuartetCheckCount();

// The rootings of `roots` under which `group` can be a transfer. The sister is
// the smallest side of a rooting (first root number, then side 0 before side
// 1) that holds the whole group and none of `excluded`: the group plus the
// species that earlier transfers removed next to it; the search stops at a
// side that is the group itself. A root passes when one of its sides holds
// the group and its sister; when those make at most one species, every root
// passes. Names are compared as in containsAll: a repeated name counts for
// the size, a name that is no species of the root sides is held by no side.
// O(N n / 64 + k) for N rootings over n species, k names.
RootVerdict getCompatibleRoots(const RootSides& rootSides, const std::vector<unsigned int>& roots,
                               const std::vector<std::string>& group,
                               const std::vector<std::string>& excluded);

// The same with the group and the excluded species as bits over the root
// sides' species (getElementNames order), for callers that already hold them.
RootVerdict getCompatibleRoots(const RootSides& rootSides, const std::vector<unsigned int>& roots,
                               const SpeciesBitset& group, const SpeciesBitset& excluded);

// The clades that meet at bipartition `index` of `tree`: the tree is rooted on
// side 0 of that bipartition (a copy); a root son that is a leaf gives its
// name under its id, every other root son gives each of its sons' leaf names,
// sorted, under that son's id. The ids are those of the re-rooted copy; only
// the lists are meant to be read. When `outgroup` is not null, side 0 is
// appended to it. O(n).
std::map<int, std::vector<std::string>> getQuartetDefBipart(const PhyloTree& tree,
                                                            const bpp::BipartitionList& bipartitions,
                                                            unsigned int index,
                                                            std::vector<std::string>* outgroup);

// Whether the group has a sister holding species: among the sides that hold
// the whole group, the first smallest (root number order, side 0 before side
// 1, starting from the number of all species) minus the group is not empty.
// No rooting is excluded. O(N n / 64).
bool hasGhostSisterGroup(const RootSides& rootSides, const std::vector<std::string>& group);

#endif
