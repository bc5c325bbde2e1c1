#include "model/PhyloUtilities.h"

#include <Bpp/Phyl/TreeTools.h>

#include "model/SequenceTypeConstants.h"

PhyloTreePtr rmBootstrapValues(const PhyloTree& tree) {
  PhyloTreePtr copy(tree.clone());
  for (bpp::Node* node : copy->getNodes())
    if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
  return copy;
}
