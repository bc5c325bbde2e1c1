#ifndef TARNVEL_TF_SCRIPTANSWERS_H
#define TARNVEL_TF_SCRIPTANSWERS_H

#include <string>
#include <vector>

#include "tf/ControlScript.h"
#include "tf/TempFolder.h"

// The answer to each control script: the files it names, with their texts,
// computed with IQ-TREE in `folder`, run with `threads` threads. Nothing is written outside
// `folder`; the caller writes the files once every text is known. Each throws TfFailure when an
// input cannot be read or IQ-TREE fails.

namespace tf {

struct OutputFile {
  std::string path;
  std::string text;
};

// The maximum-likelihood tree, with ultrafast bootstrap supports (0 to 100)
// as internal labels, and a report. One IQ-TREE run.
std::vector<OutputFile> answerReconstruction(const ReconstructionScript& script,
                                             const TempFolder& folder, int threads = 1);

// The input tree, its topology and rooting kept, with branch lengths fitted
// to the alignment. One IQ-TREE run.
std::vector<OutputFile> answerBranchLengths(const BranchLengthScript& script,
                                            const TempFolder& folder, int threads = 1);

// The report of the topology tests of the two trees of the trees file: per
// tree, its estimate (its topology and rooting with fitted lengths) and its
// ELW, BP, KH, SH, WSH and AU values. One IQ-TREE run, none when both trees
// have the same unrooted topology (sameTopologySupports, trees as read).
std::vector<OutputFile> answerTopologyTest(const TopologyTestScript& script,
                                           const TempFolder& folder, int threads = 1);

}  // namespace tf

#endif
