/*
 * Reads Newick text by cutting it at each ";" and handing every piece to the Bio++ parser with
 * internal labels read as bootstrap values. Writes trees back with treeToParenthesis and builds
 * IQ-TREE topologies from copies stripped of supports and lengths.
 */
#include "tf/TreeTexts.h"

#include <Bpp/Exceptions.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include "common/TreeSupports.h"
#include "tf/TfFailure.h"

namespace tf {

std::vector<PhyloTreePtr> parseNewickTrees(const std::string& text, const std::string& what) {
  std::vector<PhyloTreePtr> trees;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(';', start);
    const std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
    // Only white space left ends the reading, so blanks or line ends after the last ";" are
    // accepted.
    if (piece.find_first_not_of(" \t\r\n") == std::string::npos)
      break;
    if (end == std::string::npos)
      throw TfFailure("the " + what + " does not end with \";\"");
    try {
      // The ";" cut off by find is put back for the parser.
      trees.emplace_back(bpp::TreeTemplateTools::parenthesisToTree(
          piece + ";", true, bpp::TreeTools::BOOTSTRAP, false, false));
    } catch (const std::exception& e) {
      throw TfFailure("cannot read a tree of the " + what + ": " + e.what());
    }
    start = end + 1;
  }
  return trees;
}

std::string newickText(const PhyloTree& tree) {
  return bpp::TreeTemplateTools::treeToParenthesis(tree, false);
}

PhyloTreePtr unrootedTopology(const PhyloTree& tree) {
  PhyloTreePtr copy = tarnvel::withoutSupports(tree);
  for (bpp::Node* node : copy->getNodes())
    if (node->hasDistanceToFather())
      node->deleteDistanceToFather();
  // Trees of two leaves or fewer are kept rooted.
  if (copy->isRooted() && copy->getNumberOfLeaves() > 2)
    copy->unroot();
  return copy;
}

}  // namespace tf
