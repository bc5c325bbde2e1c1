/*
 * Formats the texts of the reconstruction and topology-test reports. Trees are written recursively
 * by writeBraceNode into one growing string. Numbers everywhere go through formatNumber, so branch
 * lengths and supports share one format.
 */
#include "tf/ReportWriters.h"

#include <sstream>

#include "tf/TfFailure.h"

namespace tf {

namespace {

void writeBraceNode(const bpp::Node& node, std::string& text) {
  // Leaves are written as quoted names, an unnamed leaf as ""; inner nodes list their sons in
  // order between braces, separated by commas.
  if (node.getNumberOfSons() == 0) {
    const std::string name = node.hasName() ? node.getName() : "";
    if (name.find_first_of("\"{}") != std::string::npos)
      throw TfFailure("the leaf name " + name +
                      " holds a double quote or a brace and cannot be written in a test report");
    text += "\"" + name + "\"";
  } else {
    text += "{";
    for (size_t i = 0; i < node.getNumberOfSons(); ++i) {
      if (i > 0)
        text += ",";
      writeBraceNode(*node.getSon(i), text);
    }
    text += "}";
  }
  // The root never gets a length. For example, ((A:1,B:2):0.5,C) becomes {"A":1,"B":2}:0.5 wrapped
  // with "C" as {{"A":1,"B":2}:0.5,"C"}.
  if (node.hasFather() && node.hasDistanceToFather())
    text += ":" + formatNumber(node.getDistanceToFather());
}

}  // namespace

// In the order ELW, BP, KH, SH, WSH, AU: SH is 1 and the other five are 0.5.
TestSupports sameTopologySupports() { return {0.5, 0.5, 0.5, 1.0, 0.5, 0.5}; }

std::string braceTreeText(const PhyloTree& tree) {
  std::string text;
  writeBraceNode(*tree.getRootNode(), text);
  return text;
}

std::string formatNumber(double value) {
  std::ostringstream out;
  // The default is six significant digits, so 0.123456789 is written as 0.123457.
  out << value;
  return out.str();
}

std::string reconstructionReport(const ReconstructionSummary& summary) {
  std::ostringstream out;
  out << "tf: maximum-likelihood tree by IQ-TREE 2\n"
      << "Alignment: " << summary.alignment << "\n"
      << "Model: " << summary.modelText << " (IQ-TREE " << summary.iqtreeModel << ")\n"
      << "Support values: ultrafast bootstrap, " << summary.bootstrapReplicates
      << " replicates, in percent\n"
      << "Log-likelihood: " << summary.logLikelihood << "\n"
      << "Tree: " << summary.newick << "\n";
  return out.str();
}

std::string topologyTestReport(const TopologyTestSummary& summary) {
  std::ostringstream out;
  if (summary.sameTopology)
    out << "tf: the trees have the same unrooted topology; no likelihood was computed and each "
           "tree is given as it was read\n";
  else
    out << "tf: topology tests by IQ-TREE 2 (" << summary.iqtreeModel << ", " << summary.replicates
        << " RELL replicates)\n";
  out << "Support values of each tree: ELW (c-ELW), BP (bp-RELL), KH (p-KH), SH (p-SH), "
         "WSH (p-WSH), AU (p-AU)\n";
  for (size_t i = 0; i < summary.trees.size(); ++i) {
    const TestedTree& tree = summary.trees[i];
    out << "Tree " << i + 1 << "\n{";
    // Trees answered without a likelihood have empty text and get no Likelihood field, so their
    // line starts at Phylogeny.
    if (!tree.logLikelihood.empty())
      out << "Likelihood->" << tree.logLikelihood << ",";
    out << "Phylogeny->" << tree.braceTree << ",SubstitutionModel->" << summary.iqtreeModel
        << "}\n{PairedSitesSupport->{";
    // The six supports are comma-separated, with no trailing comma.
    for (size_t k = 0; k < tree.supports.size(); ++k)
      out << (k > 0 ? "," : "") << formatNumber(tree.supports[k]);
    out << "}}\n";
  }
  return out.str();
}

}  // namespace tf
