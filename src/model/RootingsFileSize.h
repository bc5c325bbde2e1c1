#ifndef TARNVEL_MODEL_ROOTINGSFILESIZE_H
#define TARNVEL_MODEL_ROOTINGSFILESIZE_H

#include <cstdint>

#include "model/TreeTypes.h"

// The size in bytes of the rootings file that AllRoots(tree).printAllRoots(
// file, false) writes, computed from the tree in O(N) for N nodes, without
// building or writing any rooted tree (the file itself takes O(n^2)).
//
// Every rooting is the tree rooted on one of its branches: the same leaves,
// parentheses and commas each time, every branch with its own length but the
// root branch, whose length is halved between its two sides, and every support
// once. So the size is a sum over the branches. It is exact, except that a
// support on the root of an unrooted tree, or on the first inner son of the
// root of a rooted one, is counted in every rooting although re-rooting drops
// it from most: then the result exceeds the size written by at most that
// support's text in each rooting. A length on the root of an unrooted tree
// without branch lengths is counted likewise.
//
// For a tree that AllRoots accepts (a length on every branch or on none, no
// node with a single son) whose leaf names are distinct and whose supports
// are numbers; never less than the size written.
std::uintmax_t rootingsFileSize(const PhyloTree& tree);

#endif
