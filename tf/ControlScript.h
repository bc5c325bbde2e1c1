#ifndef TARNVEL_TF_CONTROLSCRIPT_H
#define TARNVEL_TF_CONTROLSCRIPT_H

#include <string>
#include <variant>

#include "tf/ModelMapping.h"

// The three control scripts tf answers, and their reader. A script is read as
// one exact text: every fixed piece must stand as written, character for
// character; only the file names, the model and the numbers vary.

namespace tf {

// t1=ReconstructPhylogeny["<alignment>",SubstitutionModel-><model>];\n
// SaveReport[t1, "<report>"];SaveTree[t1,"<tree>",Format->"NEWICK"];Quit\n
// with any known protein matrix or GTR, "G" or "GI", and 1 to 100 categories.
struct ReconstructionScript {
  std::string alignment;
  ModelText model;
  std::string report;
  std::string tree;
};

// t1=ReconstructPhylogeny["<alignment>",SubstitutionModel-><model>, WithEdgeSupport->False,
// Tree->"<input tree>"];SaveTree[t1,"<output tree>",Format->"NEWICK"];Quit\n
// with the model WAG[,Empirical]:GI[Optimum]:<k> or GTR[Optimum,Empirical]:GI[Optimum]:<k>.
struct BranchLengthScript {
  std::string alignment;
  ModelText model;
  std::string inputTree;
  std::string outputTree;
};

// t1=TestTopologies["<alignment>","<trees>",SubstitutionModel-><model>,NReplicates->10000,
// EdgeOptimizationOff->False];\nSaveReport[t1, "<report>"];Quit\n
// with the model WAG[,Empirical]:GI[Optimum]:8 or GTR[Optimum,Empirical]:GI[Optimum]:8.
struct TopologyTestScript {
  std::string alignment;
  std::string trees;
  ModelText model;
  std::string report;
  int replicates = 0;
};

using ControlScript = std::variant<ReconstructionScript, BranchLengthScript, TopologyTestScript>;

// Reads the whole text of a control script. A file name is the text between
// its two double quotes: not empty, without a line end. Throws TfFailure,
// saying what was expected where, for any other text. O(length).
ControlScript parseControlScript(const std::string& text);

}  // namespace tf

#endif
