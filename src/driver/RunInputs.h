#ifndef TARNVEL_DRIVER_RUNINPUTS_H
#define TARNVEL_DRIVER_RUNINPUTS_H

#include <memory>
#include <string>
#include <vector>

#include "driver/RunSettings.h"
#include "model/TreeTypes.h"
#include "outside/RaxmlCpus.h"

namespace tarnvel {

// The inputs of a run once read, checked and prepared.
struct PreparedInputs {
  PhyloTreePtr refTree;          // pruned to the alignment's species when needed
  PhyloTreePtr refTreeUnpruned;  // the reference tree as the user gave it
  bool isPruned = false;
  PhyloTreePtr geneTree;  // supports are the "bootstrap" property
  std::vector<std::string> geneLeaves;
  std::vector<std::string> alnTaxa;
  // The gene-optimized reference tree of a Fast run, read and checked
  // against refTree; null when none is given (and in a Slow run).
  PhyloTreePtr geneOptimizedRefTree;
  bool noGeneTree = true;
  std::string alignmentPath;  // aln.file, or its PHYLIP copy for a FASTA input
  // The form of the file at alignmentPath, as writeSubAln names it: "PHYLIP"
  // (interleaved, also the copy of a FASTA input) or "PHYLIP_SEQ".
  std::string alignmentFormat = "PHYLIP";
  // The CPUs of RAxML, held from the gene tree's computation to the branch
  // lengths' fit that follows it; null when no RAxML program is to come.
  std::unique_ptr<RaxmlCpus> raxmlCpus;
};

// Reads the alignment's names and the gene tree, checks the three sets of
// names, prunes the reference tree to the alignment's species, reads and
// checks the gene-optimised reference tree of a Fast run (before the pruned
// tree is written), converts a FASTA alignment and, without a gene tree, has
// RAxML compute one. Each refusal ends the run with its message on standard
// error.
PreparedInputs prepareInputs(const RunSettings& settings, PhyloTreePtr refTree);

// The Fast method's reference tree: the gene-optimised tree the user gave
// (taken from `inputs`), or the topology of inputs.refTree with branch
// lengths fitted by RAxML on inputs.alignmentPath; saved next to the
// alignment on request.
PhyloTreePtr fastReferenceTree(const RunSettings& settings, PreparedInputs& inputs);

// A tree read from a Newick file, support labels read as supports, after the
// checks of model/NewickText; `description` names the file in the refusals.
PhyloTreePtr readNewickTree(const std::string& path, const std::string& description);

// Writes `tree` in Newick (supports and lengths, no ids) to `path`, replacing
// any file there whole (written beside it under a temporary name, then
// renamed); a file that cannot be written ends the run.
void writeNewickTree(const PhyloTree& tree, const std::string& path);

// "<d>d, <h>h, <m>m, <s>s (<seconds> seconds)." for the timing lines.
std::string timingText(double seconds);

}  // namespace tarnvel

#endif
