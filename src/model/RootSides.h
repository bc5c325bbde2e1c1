#ifndef TARNVEL_MODEL_ROOTSIDES_H
#define TARNVEL_MODEL_ROOTSIDES_H

#include "model/SplitTable.h"

// The root sides of a tree: root number i is bipartition i of the tree's
// bipartition list with sorted names, and its two sides are getSides(i)
// ([side 0, side 1], each in name order). Kept as bitsets over the sorted
// species: at 2,000 species the sides as name lists would take hundreds of
// megabytes per copy.
using RootSides = SplitTable;

#endif
