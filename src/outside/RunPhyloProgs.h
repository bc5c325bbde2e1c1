#ifndef TARNVEL_OUTSIDE_RUNPHYLOPROGS_H
#define TARNVEL_OUTSIDE_RUNPHYLOPROGS_H

#include <map>
#include <string>

#include "model/TreeTypes.h"
#include "outside/RaxmlCpus.h"

// Runs of the outside tree programs, RAxML and tf (the likelihood
// reconstructions, branch-length fits and topology tests of the "Slow"
// method), and the readers of their results. Each run is one or more programs
// started from an argument vector (no shell) and waited for. A failed run
// throws tarnvel::RunFailure naming the file to consult, which stays (for
// RAxML, only that file stays); temporary files of a successful run are
// removed. Every message goes to standard output, but for the lines of a
// RAxML run waiting for CPUs (below).

// ---------------------------------------------------------------------------
// RAxML
//
// Each run's standard output and standard error go to a log file of the
// current directory; the command line is printed with every word quoted for
// a shell. Runs lie in the current directory, where RAxML writes its files,
// under the run name "tmp_tree_ML_estimate_" + n (gene tree) or
// "tmp_tree_ML_Branch_estimate_" + n (branch lengths); a run number n whose
// run name RAxML has used already (its "RAxML_info." file exists) is raised by
// one until it is free, and a number is taken only once the run's log could
// be created for this run alone (so that runs sharing the folder never take
// the same names). RAxML's own files stay, except those named below.
// Model name: "protein" gives "PROTGAMMA" + inv + model + freq, "dna" gives
// "GTRGAMMA" + inv; any other sequence type throws bpp::AlphabetException.
// Both operations give RAxML "-T" with the threads of a tarnvel::RaxmlCpus
// and run it on its CPUs. Given `processes`, an operation takes its own
// (outside/RaxmlCpus.h: that may wait for CPUs other runs hold, saying so in
// one line on standard error) before the command line is printed, and lets
// them go at its end; given a RaxmlCpus, it runs on those, which the caller
// may keep for its next RAxML operation.
// Files of a run that does not end are registered for removal
// (common/RunCleanup.h): the log, the branch-length input tree and every
// "RAxML_" file of the run names.
// A RAxML program that cannot be started, is killed, ends with a status other
// than 0, or ends without writing its result whole (missing, empty, not
// ending with ";", or a branch-length tree Bio++ cannot read) fails the call:
// every "RAxML_" file of its run names and the branch-length input tree are
// removed, and tarnvel::RunFailure says "\nSystem call to RAxML failed.
// Please see the logfile " + the log, which stays, then on a second line
// which run failed and how. A log that could not be written is named with
// the reason (strerror) in place of "Please see the logfile", and removed.
// ---------------------------------------------------------------------------

// Computes the maximum-likelihood gene tree of the alignment with bootstrap
// supports and returns the name of the file that holds it,
// "RAxML_bipartitions.tmp_tree_ML_estimate_" + the run number used (the first
// free number from `runNumber` up), in the current directory.
// `bootstrapMode` "rapid": one rapid-bootstrap run (RAxML's "-f a", with
// `runNumber` as bootstrap and parsimony seed). "real": standard bootstraps,
// in three RAxML runs: the best tree (run name + "_search"), the bootstrap
// replicates (run name + "_bootstraps"), then the supports drawn on the best
// tree under the run name itself, holding the CPU slots from the first to the
// last. Any other mode is refused before anything is written. The log
// "tmp_log_raxml_ML_estimate_" + n holds every run's output and is removed
// after success. Takes as long as RAxML.
std::string runRAxMLTrees(const std::string& raxmlPath, const std::string& alignmentFile,
                          int runNumber, const std::string& sequenceType, const std::string& model,
                          const std::string& freq, const std::string& inv, int processes,
                          int replicates, const std::string& bootstrapMode);
std::string runRAxMLTrees(const std::string& raxmlPath, const std::string& alignmentFile,
                          int runNumber, const std::string& sequenceType, const std::string& model,
                          const std::string& freq, const std::string& inv,
                          const tarnvel::RaxmlCpus& cpus, int replicates,
                          const std::string& bootstrapMode);

// Whether the RAxML program at `raxmlPath` is a sequential build: asked for
// two threads and its version ("-T 2 -v"), a sequential RAxML 8 says that
// "-T" has no effect; a threaded build does not. The program runs once in a
// private temporary folder, where its output goes; the folder is removed.
bool isSequentialRaxml(const std::string& raxmlPath);

// Fits the branch lengths of the topology of `tree` to the alignment (RAxML's
// "-f e") and returns a new tree owned by the caller: a copy of `tree` without
// support values, with its rooting and its own branches, each branch carrying
// the fitted length (see copyFittedBranchLengths). A multifurcating tree,
// which RAxML refuses, is fitted on an arbitrary resolution. `tree` is not
// changed. The run number is drawn (1 to 100000, the run's shared generator).
// The log, the input tree file and RAxML's result tree are removed after
// success. Takes as long as RAxML.
PhyloTreePtr brlenEstimateRAxML(const std::string& raxmlPath, const std::string& alignmentFile,
                                const PhyloTree& tree, const std::string& sequenceType,
                                const std::string& model, const std::string& freq,
                                const std::string& inv, int processes);
PhyloTreePtr brlenEstimateRAxML(const std::string& raxmlPath, const std::string& alignmentFile,
                                const PhyloTree& tree, const std::string& sequenceType,
                                const std::string& model, const std::string& freq,
                                const std::string& inv, const tarnvel::RaxmlCpus& cpus);

// As brlenEstimateRAxML, with the first run number to try given.
PhyloTreePtr brlenEstimateRAxMLFromRunNumber(const std::string& raxmlPath,
                                             const std::string& alignmentFile,
                                             const PhyloTree& tree, const std::string& sequenceType,
                                             const std::string& model, const std::string& freq,
                                             const std::string& inv, int processes, int runNumber);
PhyloTreePtr brlenEstimateRAxMLFromRunNumber(const std::string& raxmlPath,
                                             const std::string& alignmentFile,
                                             const PhyloTree& tree, const std::string& sequenceType,
                                             const std::string& model, const std::string& freq,
                                             const std::string& inv, const tarnvel::RaxmlCpus& cpus,
                                             int runNumber);

// ---------------------------------------------------------------------------
// tf
//
// tf is found on the search path. Each run answers one control script,
// alignment file + ".tl", written next to the alignment (an earlier one is
// replaced); tf's standard output is discarded, its standard error is left as
// it is. A zero exit status removes the script; any other status throws
// tarnvel::RunFailure "System call to tf failed : cf. " + the script, which
// stays with every file written for the run. File names stand between double
// quotes in a script: a name holding a double quote or a line end is refused
// before anything is written, and a file that cannot be written ends the run
// with a message naming it (both tarnvel::RunFailure). Sequence types other
// than "protein" and "dna" throw bpp::AlphabetException before anything is
// written. Each run takes as long as tf. The script, the two tree files of a
// branch-length fit and the trees file and report of a test are registered
// for removal if the run is interrupted (common/RunCleanup.h).
// ---------------------------------------------------------------------------

// Test name ("AU", "BP", "ELW", "KH", "SH", "WSH") to the p-value of a tree.
using TestResults = std::map<std::string, double>;

// Reconstructs the maximum-likelihood tree of the alignment. tf writes it, in
// Newick with supports as inner labels, to `outputTreeFile` (alignment file +
// "_tf.tree" when empty) and its report to `reportFile` (alignment file +
// "_tf.stats" when empty); both stay for the caller. Model: "protein" gives
// `model` + "[,Empirical]:G" + `inv`, "dna" gives "GTR[Optimum,Empirical]:G" +
// `inv`, each with `rateCategories` gamma categories. Prints
// "System call to tf succeeded." after success. `alignmentFormat` is not used.
void runTreefinderTrees(const std::string& alignmentFile, const std::string& outputTreeFile,
                        const std::string& sequenceType, const std::string& alignmentFormat,
                        const std::string& reportFile, int rateCategories, const std::string& model,
                        const std::string& inv);

// Fits the branch lengths of the topology of `tree` to the alignment, with
// WAG (protein) or GTR (dna), invariable sites and `rateCategories` gamma
// categories, and returns a new tree owned by the caller: the tree tf wrote,
// that of `tree` without support values with the fitted lengths. `tree` is
// not changed. The tree goes to tf in "tmp_tree_ML_estimate_" + n +
// ".tf_inputtree" and comes back in "tmp_tree_ML_estimate_" + n + ".tf_tree",
// in the current directory, n drawn (1 to 100000, the run's shared
// generator) and raised by one until both names could be created for this run;
// both and the script are removed after success, which prints nothing.
// `alignmentFormat`, `model` and `inv` are not used.
PhyloTreePtr brlenEstimateTreefinder(const std::string& alignmentFile, const PhyloTree& tree,
                                     const std::string& sequenceType,
                                     const std::string& alignmentFormat, int rateCategories,
                                     const std::string& model, const std::string& inv);

// As brlenEstimateTreefinder, with the file number n given.
PhyloTreePtr brlenEstimateTreefinderFromRunNumber(const std::string& alignmentFile,
                                                  const PhyloTree& tree,
                                                  const std::string& sequenceType,
                                                  const std::string& alignmentFormat,
                                                  int rateCategories, const std::string& model,
                                                  const std::string& inv, int runNumber);

// The file number n of a branch-length fit, drawn as brlenEstimateTreefinder
// draws it (srand(time(NULL)), rand() % 100000 + 1).
int drawBranchLengthRunNumber();

// runTreefinderTrees(alignmentFile, outputTreeFile, sequenceType,
// alignmentFormat, "", rateCategories, model, inv) and
// brlenEstimateTreefinderFromRunNumber(alignmentFile, tree, ..., runNumber) as
// two tf runs at the same time, each waited for: the same script texts, files
// left, printed line and fitted tree (returned, owned by the caller) as the two
// calls one after the other. Both scripts would be named alignmentFile +
// ".tl", which the reconstruction keeps; the fit's script is written in a
// private temporary folder (removed before returning) and tf is given that
// path. Failures read as in the sequential calls: the reconstruction's first
// (the fit's files are then removed, as if it had not run), else the fit's,
// its script moved to alignmentFile + ".tl" and named there.
PhyloTreePtr reconstructAndFitBranchLengths(const std::string& alignmentFile,
                                            const std::string& outputTreeFile,
                                            const PhyloTree& tree, const std::string& sequenceType,
                                            const std::string& alignmentFormat, int rateCategories,
                                            const std::string& model, const std::string& inv,
                                            int runNumber);

// Tests `tree1` against `tree2` on the alignment (ELW, BP, KH, SH, WSH and AU,
// 10000 replicates, WAG or GTR with invariable sites and 8 gamma categories).
// The two trees, without support values, go to alignment file + "_test.trees"
// (one line each); tf writes its report to `reportFile` (alignment file +
// "_test.log" when empty). Both stay. Prints "System call to tf succeeded."
// after success. The trees are not changed.
void runTreefinderMLTests(const std::string& alignmentFile, const PhyloTree& tree1,
                          const PhyloTree& tree2, const std::string& reportFile,
                          const std::string& sequenceType);

// As above with the trees read from two Newick files; they go to the trees
// file with their support values. A tree file Bio++ cannot read throws its
// exception.
void runTreefinderMLTests(const std::string& alignmentFile, const std::string& treeFile1,
                          const std::string& treeFile2, const std::string& reportFile,
                          const std::string& sequenceType);

// runTreefinderMLTests, then readResTreefinderMLTests(report, "", 1): the
// p-values of `tree1`, also printed and written to report + ".read". The last
// argument is not used.
TestResults doTestML(const std::string& alignmentFile, const PhyloTree& tree1,
                     const PhyloTree& tree2, const std::string& reportFile,
                     const std::string& sequenceType, int);

// As above, with the trees read from two Newick files.
TestResults doTestML(const std::string& alignmentFile, const std::string& treeFile1,
                     const std::string& treeFile2, const std::string& reportFile,
                     const std::string& sequenceType, int);

// The p-values of the k-th tree of a test report (k from 1): the six numbers
// of its k-th "{PairedSitesSupport->" line, in the order ELW, BP, KH, SH,
// WSH, AU. Prints the results table (the names in key order, then the
// values, each followed by a tab, one line each) and writes it to
// `tableFile` (report + ".read" when empty). With k of 0 or less no line is
// read and the results are empty. A report without a k-th support line, or
// whose k-th support line lacks a value, holds one that is not a number or
// is not closed by "}", throws tarnvel::RunFailure naming the report. Reads
// no further than the line sought.
TestResults readResTreefinderMLTests(const std::string& reportFile, const std::string& tableFile,
                                     int k);

// The value of `key`. A key the results lack throws tarnvel::RunFailure: no
// test result is taken for a rejection by default.
double readResTestML(const TestResults& results, const std::string& key);

// Whether a tree passes a test: the p-value is above the threshold (a
// p-value equal to it rejects). A p-value or a threshold that is not a number
// throws tarnvel::RunFailure.
bool isMLTestAccepted(double pValue, double threshold);

// The tree of the (k + 1)-th tree line of a test report (k from 0; a line
// holding "Phylogeny->" and ",SubstitutionModel->"), as Newick text: the
// text between the two markers with "(" and ")" for the braces, the double
// quotes removed and ";" added; the empty text when it is empty or k < 0. A
// report without that line throws tarnvel::RunFailure naming the report.
std::string getTreeFromTreefinderLogfile(const std::string& reportFile, int k);

// The number at the start of `text`, as an input stream reads a double
// (leading blanks skipped, the rest of the text ignored); 0.0 when none can
// be read.
double stringToDouble(const std::string& text);

// Writes the bytes of `source` into `target`, created or emptied (opened
// first). A source that does not open contributes nothing; nothing is reported.
void copyFile(const std::string& source, const std::string& target);

// Writes the bytes of `first`, then of `second`, into `target`, created or
// emptied, as copyFile does.
void concatFiles(const std::string& first, const std::string& second, const std::string& target);

#endif
