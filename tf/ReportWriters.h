#ifndef TARNVEL_TF_REPORTWRITERS_H
#define TARNVEL_TF_REPORTWRITERS_H

#include <array>
#include <string>
#include <vector>

#include "common/TreeTypes.h"

// The texts of the reports tf writes. A topology-test report holds, for each
// tree in order, one tree line and one support line:
//   {Likelihood-><logL>,Phylogeny-><tree>,SubstitutionModel-><model>}
//   {PairedSitesSupport->{<ELW>,<BP>,<KH>,<SH>,<WSH>,<AU>}}
// where <tree> is written with braces for parentheses and each leaf name in
// double quotes. No other line of a report holds "{PairedSitesSupport->" or
// "Phylogeny->", so a reader that takes the first line of either kind finds
// tree 1.

namespace tf {

// Supports of one tree in the order of a support line: ELW, BP, KH, SH, WSH, AU.
using TestSupports = std::array<double, 6>;

// What a reconstruction report says.
struct ReconstructionSummary {
  std::string alignment;
  std::string modelText;      // the model as the script wrote it
  std::string iqtreeModel;    // the IQ-TREE model that answered it
  std::string logLikelihood;  // as IQ-TREE wrote it
  int bootstrapReplicates = 0;
  std::string newick;  // the tree written, without its line end
};

// One tree of a topology test.
struct TestedTree {
  std::string braceTree;      // braceTreeText of the tree estimated for it
  std::string logLikelihood;  // as IQ-TREE wrote it; empty when none was computed
  TestSupports supports{};
};

// What a topology-test report says.
struct TopologyTestSummary {
  std::string iqtreeModel;
  int replicates = 0;
  bool sameTopology = false;  // the trees were answered without a likelihood computation
  std::vector<TestedTree> trees;
};

// The support values given to two trees of the same unrooted topology, which
// no test can tell apart: the two trees share the weights evenly (ELW and BP
// 0.5 each), the paired tests find no difference (KH, WSH and AU 0.5) and
// both trees are the best one (SH 1). These are the values IQ-TREE gives two
// trees of equal likelihood; none rejects either tree at any usual threshold.
TestSupports sameTopologySupports();

// A tree with "{" and "}" for parentheses and every leaf name in double
// quotes, branch lengths after ":" where the tree has them, no support values,
// no ";". Throws TfFailure for a leaf name holding a double quote or a brace,
// which such a text cannot hold. O(n).
std::string braceTreeText(const PhyloTree& tree);

// A number as the report writes it: the stream's default format (six
// significant digits, 0.0001 and 1e-05 as written here).
std::string formatNumber(double value);

std::string reconstructionReport(const ReconstructionSummary& summary);

std::string topologyTestReport(const TopologyTestSummary& summary);

}  // namespace tf

#endif
