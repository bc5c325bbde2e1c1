#ifndef TARNVEL_TF_TREETEXTS_H
#define TARNVEL_TF_TREETEXTS_H

#include <string>
#include <vector>

#include "common/TreeTypes.h"

// Newick trees read from and written to text, internal labels being support
// values (the branch property "bootstrap").

namespace tf {

// The trees of a Newick text, each ending at its ";", in order; white space
// between them is ignored. Throws TfFailure, naming `what`, for a text that
// is not such trees or ends without ";". Returns trees owned by the caller.
std::vector<PhyloTreePtr> parseNewickTrees(const std::string& text, const std::string& what);

// The Newick text of a tree without node ids, lengths and support values
// where the tree has them, ending in ");" and a line end.
std::string newickText(const PhyloTree& tree);

// The topology of `tree` for IQ-TREE: unrooted (a root of two sons is
// removed), without lengths or support values, names kept. O(n).
PhyloTreePtr unrootedTopology(const PhyloTree& tree);

}  // namespace tf

#endif
