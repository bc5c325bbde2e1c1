#ifndef TARNVEL_MODEL_PHYLOUTILITIES_H
#define TARNVEL_MODEL_PHYLOUTILITIES_H

#include <Bpp/Phyl/BipartitionList.h>
#include <Bpp/Seq/DistanceMatrix.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/TreeTypes.h"

// Tree helpers: each works on a copy and returns a new tree owned by the
// caller; the given tree is never changed. The errors that end the run are
// thrown as tarnvel::RunFailure with their exact text; exceptions raised by
// Bio++ pass unchanged.

// ---- Re-rooting -------------------------------------------------------------

// True when every branch of `tree` carries a length, or none does (a length
// on the root does not count): the trees the re-rooting accepts. O(n).
bool hasLengthsOnAllOrNone(const PhyloTree& tree);

// A copy of `tree` rooted on the branch above the leaf named `taxon`, its node
// ids reset in post-order (root last). The tree must carry a length on every
// branch or on none. O(n).
PhyloTreePtr bppReRoot(const PhyloTree& tree, const std::string& taxon);

// A copy of `tree` rooted on the branch above the smallest clade holding every
// name of `outgroup` that is a leaf of the tree (other names are ignored), its
// node ids reset in post-order. Refused when no name is a leaf, when the names
// cover every leaf, or when they are not a clade of the tree. O(n).
PhyloTreePtr bppReRoot(const PhyloTree& tree, const std::vector<std::string>& outgroup);

// The leaf names below `node` as bpp::TreeTemplateTools::getLeavesNames
// lists them (a node of degree one or less counts as a leaf, then its sons
// follow), made in one pass into one list instead of a list per node. O(n).
std::vector<std::string> leafNamesBelow(const bpp::Node& node);

// ---- Pruning ----------------------------------------------------------------

// A copy of `tree` without the leaf of id `leafId`: the copy is first rooted
// next to another leaf, then the leaf's father is merged into the remaining
// brother (lengths summed; with `keepMaxBP`, the larger of the two supports
// kept). A father with other sons besides keeps them and only loses the leaf.
// Node ids are those of the re-rooted copy, not reset. O(n).
PhyloTreePtr cutLeave(const PhyloTree& tree, int leafId, bool keepMaxBP);

// `rmBP`: cutLeave of a support-free copy, supports not kept; otherwise
// cutLeave keeping the larger support at the merge. O(n).
PhyloTreePtr cutLeaveRmBp(const PhyloTree& tree, int leafId, bool rmBP);

// A copy of `tree` without the leaves named in `names`, cut one by one in
// list order with cutLeaveRmBp. An empty list gives a plain copy. From four
// names on, the same cuts are replayed on a light copy of the tree
// (LeafCutSequence): O(n log n) plus, for each cut, the paths its two
// re-rootings walk, instead of O(n) per cut.
PhyloTreePtr cutLeaves(const PhyloTree& tree, const std::vector<std::string>& names, bool rmBP);

// The tree's Newick text as bpp::TreeTools::treeToParenthesis(tree) writes it:
// names, supports and lengths, no node ids and no length on the root, ending
// in ";" and a line end. O(n), where that Bio++ call looks every node up by id
// and takes O(n^2).
std::string newickText(const PhyloTree& tree);

// A copy of `tree` in which no node carries a support value; every other
// property, name, length and id stays. O(n).
PhyloTreePtr rmBootstrapValues(const PhyloTree& tree);

// Refuses, with tarnvel::RunFailure, a tree in which a node has exactly one
// son (a pair of parentheses around a single subtree): Bio++ cannot list the
// bipartitions of such a tree. `treeLabel` names the tree in the message
// ("reference tree", "gene tree"). O(n).
void refuseSingleSonNodes(const PhyloTree& tree, const std::string& treeLabel);

// ---- Bipartition lists --------------------------------------------------------
// Lists are expected to be built with sorted names. An index beyond the list
// makes Bio++'s exception ("Bipartition index exceeds BipartitionList size").

// Index of the first bipartition one side of which holds exactly `taxa` (as a
// multiset, in any order), -1 when none. O(B n / 32).
int whichBipart(const bpp::BipartitionList& list, const std::vector<std::string>& taxa);

// Side 0 (the names flagged true) of bipartition `index`, ascending. O(n).
std::vector<std::string> getAnOutgroupBipart(const bpp::BipartitionList& list, unsigned int index);

// [side 0 in element order, side 1 ascending without repeats]. O(n log n).
std::vector<std::vector<std::string>> getBipartSpList(const bpp::BipartitionList& list,
                                                      unsigned int index);

// Prints the flags and both sides of bipartition `index` on standard output.
void printBipart(const bpp::BipartitionList& list, unsigned int index);

// Index of list1 to the index of its identical bipartition in list2 (the
// pairing of pairIdenticalSplits), then prints the count line. O((B1 + B2) n / 32).
std::map<unsigned int, unsigned int> getCommonBiparts(const bpp::BipartitionList& list1,
                                                      const bpp::BipartitionList& list2);

// The tree's bipartitions with sorted names; appends to `ids` the node below
// each bipartition's branch and to `lengths` the length of that branch (a
// branch without length makes Bio++'s exception). O(N n / 32).
bpp::BipartitionList getBipartBranchLengths(const PhyloTree& tree, std::vector<int>& ids,
                                            std::vector<double>& lengths);

// ---- Nodes --------------------------------------------------------------------

// The sons of a node, in son order.
std::vector<bpp::Node*> getSons(bpp::Node* node);
std::vector<const bpp::Node*> getSons(const bpp::Node* node);
// The ids of the sons of node `nodeId`; `verbose` also prints them.
std::vector<int> getSons(const PhyloTree& tree, int nodeId, bool verbose);

std::vector<int> nodesToIds(const std::vector<bpp::Node*>& nodes);
std::vector<int> nodesToIds(const std::vector<const bpp::Node*>& nodes);

// The leaf id of each name, in order.
std::vector<int> leavesToIds(const PhyloTree& tree, const std::vector<std::string>& names);
// The node of each name, in order.
std::vector<const bpp::Node*> getNodes(const PhyloTree& tree,
                                       const std::vector<std::string>& names);
// The names of the nodes that have one, in order.
std::vector<std::string> getLabels(const PhyloTree& tree,
                                   const std::vector<const bpp::Node*>& nodes);
bool hasLeave(const PhyloTree& tree, const std::string& name);
// The ids of the neighbours of node `nodeId`: its father first, then its sons.
std::vector<int> getNeighbors(int nodeId, const PhyloTree& tree);
// Id of a node adjacent to both nodes, -1 when none.
int getCommonDad(const bpp::Node* first, const bpp::Node* second);
// getCommonDad, treating the two sons of the root as adjacent.
int getCommonDadViaRoot(const bpp::Node* first, const bpp::Node* second, const PhyloTree& tree);
// Prints the ids of the node's neighbours on standard output.
void printNeighborsTMP(const bpp::Node* node);

// ==== Nodal distances and monophyly tests =======================================
// (implemented in PhyloUtilities_monophyly.cpp)
//
// The nodal distance of two leaves is the number of inner nodes on the path
// between them in the unrooted tree (two sister leaves: 1). The merge search
// groups entries at nodal distance 1, merges each pair into one entry named
// after the node joining it, and repeats until a pass finds no pair. It names
// inner nodes of the tree it is given (each joining node takes the decimal
// text of its id as its name) and erases from the region every leaf that
// joins a group. On a binary tree a set is found as one group exactly when it
// is one side of a branch. The sons of a polytomy that are entries in the
// same pass are all sisters to one another; a son that becomes an entry in a
// later pass stays apart from them.

// Group number to the species of the group.
using MonoGroups = std::map<int, std::vector<std::string>>;
// Node id to the number of the group the node stands for.
using NodeGroups = std::map<int, int>;

// The nodal distances between the leaves of `tree`, named by leaf name in the
// order of bpp::TreeTemplate::getLeaves on the unrooted tree; the diagonal is
// 0. A new matrix owned by the caller. O(n N) time, O(n^2) memory.
std::unique_ptr<bpp::DistanceMatrix> getNodalDistanceMatrix(const PhyloTree& tree);

// Makes an empty matrix named `names`; getSubDistanceMatrix takes it as a
// parameter so that a failed allocation can be shown.
using DistanceMatrixMaker =
    std::function<std::unique_ptr<bpp::DistanceMatrix>(const std::vector<std::string>& names)>;
std::unique_ptr<bpp::DistanceMatrix> newDistanceMatrix(const std::vector<std::string>& names);

// `matrix` restricted to `names`, in their order: entry (j, k) is the entry
// of names j and k. A new matrix owned by the caller. A name absent from
// `matrix` makes Bio++'s exception; a failed allocation ends the run. O(k^2).
std::unique_ptr<bpp::DistanceMatrix> getSubDistanceMatrix(
    const std::vector<std::string>& names, const bpp::DistanceMatrix& matrix,
    const DistanceMatrixMaker& makeMatrix = newDistanceMatrix);

// True when the leaves below the last common ancestor of the leaves named
// `names` are exactly those names. The tree must be rooted, else the run
// ends; a name that is no leaf makes Bio++'s exception. O(k n).
bool areMonophyleticRooted(const PhyloTree& tree, const std::vector<std::string>& names);

// True when some group holds every name. O(G k log k).
bool areInMonoGroup(const std::vector<std::string>& names, const MonoGroups& groups);

// One pass of the merge search over `matrix`, whose entries are leaf names of
// `tree` or the id texts of nodes named by earlier passes: records each pair
// of entries at distance 1 (matrix indices in `firsts` and `seconds`, the
// joining node's id in `joiningIds`), names its joining node, and places the
// pair in `groups` (a new group for two leaves, else the group of the inner
// entry), `nodeGroups` mapping the joining node to that group. With
// `rootedCheck`, a pair of leaves must also be a clade of the rooted `tree`.
// Entries already paired in this pass through the same joining node fall in
// the same group; a pair through another node is left to the next pass, and
// a pair with no node next to both is passed over.
// O(k^2 + p n).
void findMonoGroups(std::vector<bpp::Node*>& region, PhyloTree& tree,
                    const bpp::DistanceMatrix& matrix, std::vector<int>& firsts,
                    std::vector<int>& seconds, std::vector<int>& joiningIds, MonoGroups& groups,
                    NodeGroups& nodeGroups, bool rootedCheck);

// Replaces entries `first` and `second` of `matrix` by one entry, at the place
// of `first`, named by the decimal text of `nodeId`: its distances are those
// of `first` lowered by 1. Every other entry keeps its distances (truncated to
// whole numbers) and its order. O(k^2).
void reduceMonoGroupMatrix(bpp::DistanceMatrix& matrix, int first, int second, int nodeId);

// Merges every pair that one findMonoGroups pass recorded, in list order,
// following each entry to its current place; a pair whose entry was already
// merged through the same joining node only drops the other one. O(p k^2).
void reduceMonoGroupsMatrix(bpp::DistanceMatrix& matrix, std::vector<int> firsts,
                            std::vector<int> seconds, std::vector<int> joiningIds);

// True when the named leaves form one group of the unrooted tree found by the
// merge search; fewer than two names: true, and nothing is computed. O(n N + k^3).
bool areMonophyleticUnrooted(PhyloTree& tree, const std::vector<std::string>& names);

// The groups of sister species that the named nodes of `region` fall into,
// by the merge search. A nameless node makes Bio++'s exception. O(n N + k^3).
MonoGroups findRegionalMonophyly(PhyloTree& tree, std::vector<bpp::Node*> region, bool rootedCheck);

// findRegionalMonophyly, returning the groups in number order; prints each
// group, then each node of the region left in no group.
std::vector<std::vector<std::string>> findRegionalMonophyly_old(PhyloTree& tree,
                                                                std::vector<bpp::Node*> region,
                                                                bool rootedCheck);

// Every rooting of `tree` on one of its nodes (taken on the unrooted copy, in
// Bio++'s node order, its root skipped), each a new tree owned by the caller.
// When `fileName` is not empty, each tree's Newick text with node ids is
// written to that file, one per line; a failed write ends the run. Prints
// what it does. O(N^2) time per rooting (Bio++'s search for a free root id),
// O(N^2) memory in all.
std::vector<PhyloTreePtr> getAllRootedTrees(const PhyloTree& tree, const std::string& fileName);

#endif
