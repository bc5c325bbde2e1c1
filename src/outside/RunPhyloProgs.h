#ifndef TARNVEL_OUTSIDE_RUNPHYLOPROGS_H
#define TARNVEL_OUTSIDE_RUNPHYLOPROGS_H

#include <string>

#include "model/TreeTypes.h"

// Runs of the outside tree programs. Each run is one or more programs started
// from an argument vector (no shell), waited for, with standard output and
// standard error in a log file of the current directory; the command line is
// printed with every word quoted for a shell. A failed run throws
// tarnvel::RunFailure naming the log, which stays; temporary files of a
// successful run are removed. Every message goes to standard output.

// ---------------------------------------------------------------------------
// RAxML
//
// Runs lie in the current directory, where RAxML writes its files, under the
// run name "tmp_tree_ML_estimate_" + n (gene tree) or
// "tmp_tree_ML_Branch_estimate_" + n (branch lengths); a run number n whose
// run name RAxML has used already (its "RAxML_info." file exists) is raised by
// one until it is free. RAxML's own files stay, except those named below.
// Model name: "protein" gives "PROTGAMMA" + inv + model + freq, "dna" gives
// "GTRGAMMA" + inv; any other sequence type throws bpp::AlphabetException.
// Both operations take `processes` threads ("-T") when it is 2 or more.
// ---------------------------------------------------------------------------

// Computes the maximum-likelihood gene tree of the alignment with bootstrap
// supports and returns the name of the file that holds it,
// "RAxML_bipartitions.tmp_tree_ML_estimate_" + the run number used (the first
// free number from `runNumber` up), in the current directory.
// `bootstrapMode` "rapid": one rapid-bootstrap run (RAxML's "-f a", with
// `runNumber` as bootstrap and parsimony seed). "real": standard bootstraps,
// in three RAxML runs: the best tree (run name + "_search"), the bootstrap
// replicates (run name + "_bootstraps"), then the supports drawn on the best
// tree under the run name itself. Any other mode is refused before anything
// is written. The log "tmp_log_raxml_ML_estimate_" + n holds every run's
// output and is removed after success. Takes as long as RAxML.
std::string runRAxMLTrees(const std::string& raxmlPath, const std::string& alignmentFile,
                          int runNumber, const std::string& sequenceType, const std::string& model,
                          const std::string& freq, const std::string& inv, int processes,
                          int replicates, const std::string& bootstrapMode);

// Fits the branch lengths of the topology of `tree` to the alignment (RAxML's
// "-f e") and returns a new tree owned by the caller: a copy of `tree` without
// support values, with its rooting and its own branches, each branch carrying
// the fitted length (see copyFittedBranchLengths). A multifurcating tree,
// which RAxML refuses, is fitted on an arbitrary resolution. `tree` is not
// changed. The run number is drawn (srand(time(NULL)), rand() % 100000 + 1).
// The log, the input tree file and RAxML's result tree are removed after
// success. Takes as long as RAxML.
PhyloTreePtr brlenEstimateRAxML(const std::string& raxmlPath, const std::string& alignmentFile,
                                const PhyloTree& tree, const std::string& sequenceType,
                                const std::string& model, const std::string& freq,
                                const std::string& inv, int processes);

// As brlenEstimateRAxML, with the first run number to try given.
PhyloTreePtr brlenEstimateRAxMLFromRunNumber(const std::string& raxmlPath,
                                             const std::string& alignmentFile,
                                             const PhyloTree& tree, const std::string& sequenceType,
                                             const std::string& model, const std::string& freq,
                                             const std::string& inv, int processes, int runNumber);

#endif
