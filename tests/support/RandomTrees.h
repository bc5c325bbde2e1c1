#ifndef TARNVEL_TESTS_SUPPORT_RANDOMTREES_H
#define TARNVEL_TESTS_SUPPORT_RANDOMTREES_H

#include <random>
#include <string>
#include <vector>

#include "model/TreeTypes.h"

// Random trees for tests and benchmarks. Every tree is new and owned by the
// caller; node ids are reset in post-order (root last), as for a tree read
// from Newick. Draws come only from the generator given, so a fixed seed gives
// the same trees on every machine.
namespace tarnvel_test {

struct RandomTreeOptions {
  bool rooted = true;           // root with two sons, else three or more
  bool lengths = true;          // a length on every branch, in [0.01, 1)
  bool supports = false;        // an integer support in [0, 100] on every internal branch
  double multifurcation = 0.0;  // chance that an internal branch is contracted
  double singleSonNodes = 0.0;  // chance that a node gets a single-son node above it
};

// The kind of random tree of the i-th case of a series: rooted or not, with
// or without supports and lengths, some multifurcations and single-son nodes.
RandomTreeOptions variedTreeOptions(int i);

// "sp1", "sp2", ... "spN" (with `prefix` in place of "sp").
std::vector<std::string> speciesNames(size_t n, const std::string& prefix = "sp");

// A random topology over `names` (at least two), built by adding the leaves
// one by one on uniformly drawn branches.
PhyloTreePtr randomTree(const std::vector<std::string>& names, const RandomTreeOptions& options,
                        std::mt19937& rng);

// The most unbalanced topology: every internal node has a leaf among its sons.
PhyloTreePtr caterpillarTree(const std::vector<std::string>& names,
                             const RandomTreeOptions& options, std::mt19937& rng);

// Cuts the subtree below `moved` (a node with a father) off `tree`; a father
// left with a single son is merged into that son (lengths summed when both
// have one; a son that becomes the root loses its length and branch
// properties). Returns that son, or null when the father keeps two sons or
// more. The subtree is the caller's.
bpp::Node* cutOffSubtree(PhyloTree& tree, bpp::Node* moved);

// A related tree: `moves` random prune-and-regraft moves on a copy of `tree`
// (a subtree cut off and put back on a branch outside it). Lengths and
// supports of the new branches are drawn as `options` says, and so are the
// contracted branches and single-son nodes added at the end; an unrooted tree
// stays unrooted. `tree` must have no single-son node.
PhyloTreePtr pruneAndRegraft(const PhyloTree& tree, size_t moves, const RandomTreeOptions& options,
                             std::mt19937& rng);

// Newick text with supports and lengths, for messages.
std::string toNewick(const PhyloTree& tree);

}  // namespace tarnvel_test

#endif
