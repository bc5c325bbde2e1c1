#ifndef TARNVEL_DRIVER_TREEFILES_H
#define TARNVEL_DRIVER_TREEFILES_H

#include <map>
#include <memory>
#include <string>

#include "model/TreeTypes.h"

namespace tarnvel {

// How the refusals name a tree file given by a parameter:
// `the gene tree file "g.nwk" (genetree.file)`.
std::string treeFileDescription(const std::string& role, const std::string& path,
                                const std::string& key);

// The reference tree as Bio++'s tree reader of `format` ("input.tree.format")
// reads `path` ("input.tree.file"), after the checks of model/NewickText for
// a Newick file (comments removed) or of model/NexusText for a Nexus file
// (whose reader reads only the checked trees block, written anew) and a
// nesting check for any other format. The file is
// read once, from the descriptor whose kind was checked (openFileParameter),
// and the reader gets its text; the reader runs on a large stack, and its own
// exceptions become refusals naming the file, as does a negative or
// non-finite branch length.
PhyloTreePtr readReferenceTreeFile(const std::string& format, const std::string& path);

// The Newick tree of the file `path` given by the file parameter `key`
// (genetree.file, geneoptimized.reftree.file), support labels read as
// supports, after the checks of model/NewickText; the refusals name the file
// as treeFileDescription(role, path, key) does. The file is read once, from
// the descriptor whose kind was checked (openFileParameter).
PhyloTreePtr readTreeFileParameter(const std::string& role, const std::string& key,
                                   const std::string& path);

// Refuses a gene tree support outside [0, maxBp]; when every support is at
// most 1 while maxBp is above 1, warns on standard error that the supports
// may be proportions. `path` is the gene tree file.
void checkGeneTreeSupports(const PhyloTree& geneTree, const std::string& path, double maxBp);

// Refuses a tree with lengths on some branches only, naming the species
// below the first branch without one: such a tree cannot be re-rooted.
// `description` names the file (treeFileDescription).
void refuseSomeBranchLengthsMissing(const PhyloTree& tree, const std::string& description);

// Refuses a gene-optimized reference tree (from `path`) whose species or
// unrooted topology differ from those of `reference`, the reference tree the
// search uses, or which lacks a length on some branch.
void refuseOtherGeneOptimizedTree(const PhyloTree& reference, const PhyloTree& fitted,
                                  const std::string& path);

}  // namespace tarnvel

#endif
