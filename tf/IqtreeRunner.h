#ifndef TARNVEL_TF_IQTREERUNNER_H
#define TARNVEL_TF_IQTREERUNNER_H

#include <string>
#include <vector>

#include "tf/ModelMapping.h"

// The IQ-TREE 2 runs that answer the three control scripts. Each run uses
// `threads` threads (tf's --threads, 1 unless given) with a fixed seed, keeps identical sequences,
// writes nothing on the terminal and writes its files under `prefix` (a path in tf's temporary
// folder; IQ-TREE adds ".treefile", ".iqtree", ".log", ".trees"...).

namespace tf {

// The command IQ-TREE is run as, looked up on the search path.
extern const char* const IQTREE_PROGRAM;
// UFBoot replicates of a reconstruction (IQ-TREE's least number).
const int RECONSTRUCTION_BOOTSTRAP_REPLICATES = 1000;

// Maximum-likelihood tree with ultrafast bootstrap supports.
std::vector<std::string> reconstructionCommand(const std::string& alignment, const ModelText& model,
                                               const std::string& prefix, int threads = 1);

// Branch lengths of the fixed topology in `treeFile`.
std::vector<std::string> branchLengthCommand(const std::string& alignment, const ModelText& model,
                                             const std::string& treeFile, const std::string& prefix,
                                             int threads = 1);

// Topology tests (RELL bootstrap with `replicates`, weighted tests, AU test)
// of the trees in `treesFile`, each with optimised branch lengths, no tree
// search.
std::vector<std::string> topologyTestCommand(const std::string& alignment, const ModelText& model,
                                             const std::string& treesFile, int replicates,
                                             const std::string& prefix, int threads = 1);

// Throws TfFailure, saying what to install or put on PATH, when
// IQTREE_PROGRAM is not found on the search path. Runs nothing.
void requireIqtreeOnSearchPath();

// Runs a command built above, without a shell, its two output streams into
// `outputPath`, and waits. Throws TfFailure when it does not end with status
// 0, naming the status (or the signal) and the first error line of its output
// or of `prefix` + ".log".
void runIqtree(const std::vector<std::string>& words, const std::string& outputPath,
               const std::string& prefix);

}  // namespace tf

#endif
