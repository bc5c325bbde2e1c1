/*
 * Clones the tree, then strips the bootstrap branch property from each node of the copy, leaving
 * the input untouched.
 */
#include "common/TreeSupports.h"

#include <Bpp/Phyl/TreeTools.h>

namespace tarnvel {

PhyloTreePtr withoutSupports(const PhyloTree& tree) {
  PhyloTreePtr copy(tree.clone());
  for (bpp::Node* node : copy->getNodes())
    if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
  return copy;
}

}  // namespace tarnvel
