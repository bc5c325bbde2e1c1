/*
 * Turns the command line's parameters into a checked RunSettings and reads the reference tree they
 * name. buildParameterMap parses the arguments. readRunSettings then reads each key through thin
 * wrappers over the parameter readers, fills defaults, runs the consistency checks, and derives
 * the model's suffix letters and methodCode. readReferenceTree needs those settings for the tree's
 * path and for multi_root.bool. Each check throws a RunFailure, so the first problem found ends
 * the read; warnAboutSupportScale and printBanner only print, from settings already read.
 */
#include "driver/RunSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include <Bpp/App/ApplicationTools.h>
#include <Bpp/Phyl/App/PhylogeneticsApplicationTools.h>
#include <Bpp/Utils/AttributesTools.h>

#include "model/PhyloUtilities.h"
#include "common/UsableCpus.h"
#include "driver/CoutFormatGuard.h"
#include "driver/ParameterBooleans.h"
#include "driver/ParameterInput.h"
#include "driver/ParameterNumbers.h"
#include "driver/ParameterPaths.h"
#include "driver/SlowRunPrograms.h"
#include "driver/TreeFiles.h"
#include "model/RunFailure.h"
#include "outside/RunPhyloProgs.h"
#include "search/debug_fastFWD.h"

namespace tarnvel {

namespace {

// Bio++'s warning flag: 0 prints "Default used instead" for an absent key.
constexpr int WARN = 0;
// Keys read with this flag take their default without the "Default used instead" message:
// sequence.type, model.type, save.geneoptimized.reftree, debug and test.thresh.
constexpr int SILENT = 1;


std::string readString(const ParameterMap& params, const std::string& key,
                       const std::string& defaultValue, int warn) {
  // No suffix is looked for, and the suffix is optional, so only the exact key is read.
  return bpp::ApplicationTools::getStringParameter(key, params, defaultValue, "", true, warn);
}

bool readBoolean(const ParameterMap& params, const std::string& key, bool defaultValue, int warn) {
  return readBooleanParameter(params, key, defaultValue, warn);
}

// Whole numbers are always read with the warning on, so an absent fwd.depth, raxml.nb_proc or
// raxml.nb_bp is reported when its default is used.
int readInt(const ParameterMap& params, const std::string& key, int defaultValue) {
  return readWholeNumberParameter(params, key, defaultValue, WARN);
}

double readDouble(const ParameterMap& params, const std::string& key, double defaultValue,
                  int warn) {
  return readDecimalParameter(params, key, defaultValue, warn);
}

std::string readFilePath(const ParameterMap& params, const std::string& key, bool isRequired) {
  return readFileParameter(params, key, isRequired);
}

// An absent key gives an empty string, which, like "none", means no gene-optimized reference tree
// for the code that reads geneOptimizedRefTreeFile.
std::string rawValue(const ParameterMap& params, const std::string& key) {
  const auto found = params.find(key);
  return found == params.end() ? std::string() : found->second;
}

void checkDepthAgainstMethod(const RunSettings& s) {
  // Only Slow with a positive depth is refused; for example, fwd.depth=2 with method.name=Slow
  // ends the read, while Fast accepts any depth.
  if (s.methodName == "Slow" && s.fwdDepth > 0)
    throw RunFailure(
        "\nThe given depth search (fwd.depth parameter) and "
        "the provided method (Slow) are incompatible. To run"
        "the \"Slow\" method, the depth search must be 0.\nPlease"
        "run Tarnvel either with the \"Fast\" method with the"
        "current fwd.depth parameter, or run Tarnvel with fwd.depth"
        "set to 0.");
}

void checkAlignmentFormat(const RunSettings& s) {
  if (s.alnType != "FASTA" && s.alnType != "PHYLIP_INTER" && s.alnType != "PHYLIP_SEQ")
    throw RunFailure(
        "Error: The provided format for the alignment file (aln.type "
        "parameter) should be either \"PHYLIP_INTER\" (interleaved, default), \"PHYLIP_SEQ\" "
        "(sequential) "
        "or \"FASTA\"");
}

void checkSequenceType(const RunSettings& s) {
  if (s.sequenceType != "protein" && s.sequenceType != "dna")
    throw RunFailure(
        "Error: The provided sequence type (sequence.type parameter) must "
        "be set, either to \"protein\" (default) or \"dna\"");
}

void checkModelAgainstSequenceType(const RunSettings& s) {
  // A protein run accepts any model name except GTR, while a dna run accepts only GTR. An empty
  // model has already been replaced by the default for its sequence type before this check.
  if (s.sequenceType == "protein" && s.model == "GTR")
    throw RunFailure(
        "\nError: As the sequence type is set to \"protein\", the provided model of substitution "
        "(model.type parameter) must "
        "be set accordingly. Please see the manual of your RaxML version in order to make sure "
        "which models are supplied. ");
  if (s.sequenceType == "dna" && s.model != "GTR")
    throw RunFailure(
        "\nError: As the sequence type is set to \"dna\", the provided model of substitution "
        "(model.type parameter) must "
        "be set to \"GTR\".");
}

void checkMethodName(const RunSettings& s) {
  if (s.methodName != "Fast" && s.methodName != "Slow")
    throw RunFailure(
        "\nError: The provided method (method.name parameter) should"
        "be either \"Fast\" (default) or \"Slow\"");
}

// Supports are divided by max.bp: zero or a negative scale would make every
// score meaningless, so it is refused outright.
void checkSupportScale(const RunSettings& s) {
  // The test is written as a negation, so a NaN, for which every comparison is false, is refused
  // along with zero and negative values.
  if (!(s.maxBp > 0))
    throw RunFailure(
        "Error: The parameter \"max.bp\" (the maximum support value) must be greater than 0.");
}

// The bootstrap mode is checked whatever the run, although only a computed
// gene tree uses it: a value that would be refused there is refused here too.
void checkBootstrapMode(const RunSettings& s) {
  if (s.raxmlBpType != "rapid" && s.raxmlBpType != "real")
    throw RunFailure("Error: raxml.bp_type=" + s.raxmlBpType +
                         " is not a bootstrap mode; raxml.bp_type must be rapid or real.",
                     RunFailure::Stream::Err);
}

// Whether the run calls RAxML: for the gene tree when none is given, and for
// the branch lengths of the reference tree in a Fast run without a
// gene-optimized reference tree.
bool runsRaxml(const RunSettings& s) {
  const bool optimizedGiven =
      !s.geneOptimizedRefTreeFile.empty() && s.geneOptimizedRefTreeFile != "none";
  // For example, a Slow run with a gene tree never calls RAxML, whatever
  // geneoptimized.reftree.file holds. A Fast run with a gene tree calls it only when no
  // gene-optimized tree is named.
  return s.geneTreeFile == "none" || (!s.isSlow() && !optimizedGiven);
}

// "1 CPU", "2 CPUs".
std::string cpuCount(int count) { return std::to_string(count) + (count == 1 ? " CPU" : " CPUs"); }

// raxml.path is known to exist; a run that calls RAxML needs it to be a
// program. RAxML's threaded build spins while its threads wait for each
// other: with fewer CPUs than its two threads at least it can stall for many
// minutes, so it is refused below two usable CPUs (a sequential build runs on
// one). More threads than CPUs only slow the machine down.
void checkRaxmlUse(RunSettings& s) {
  if (!runsRaxml(s))
    return;
  struct stat info = {};
  // A failed stat is not refused here; the access test below then refuses a path that cannot be
  // run.
  if (stat(s.raxmlPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw RunFailure("Error: raxml.path=" + s.raxmlPath + " is a folder, not the RAxML program.");
  if (access(s.raxmlPath.c_str(), X_OK) != 0)
    throw RunFailure("Error: raxml.path=" + s.raxmlPath +
                     " is not executable: name the RAxML program, or make the file executable.");
  // The CPU count is the size of the usable set, so an affinity mask or limit narrower than the
  // machine lowers it.
  const int cpus = static_cast<int>(usableCpus().size());
  if (cpus < 2 && !isSequentialRaxml(s.raxmlPath))
    throw RunFailure("Error: RAxML's threaded build needs two CPUs, and this run may use only " +
                     cpuCount(cpus) + " (its CPU affinity and CPU limit); raxml.path=" + s.raxmlPath +
                     " is not a sequential build. Give the run two CPUs or more, or name a "
                     "sequential RAxML build as raxml.path.");
  // For example, with 4 usable CPUs and raxml.nb_proc=8, a warning is printed and the setting
  // becomes 4. Every later use of raxmlNbProc sees the lowered value.
  if (s.raxmlNbProc > cpus) {
    std::cout << "Warning: raxml.nb_proc=" << s.raxmlNbProc << " is more than the "
              << cpuCount(cpus) << " this run may use; " << cpus << (cpus == 1 ? " is" : " are")
              << " used." << std::endl;
    s.raxmlNbProc = cpus;
  }
}

}  // namespace

const char* const USAGE_TEXT =
    "Usage: \n"
    "Tarnvel input.tree.file=reftree aln.file=alnfile sequence.type=moltype "
    "raxml.path=\"RAxML\" [genetree.file=none aln.type=PHYLIP_INTER method.name=Fast "
    "fwd.depth=0 multi_root.bool=true boot.thresh.conflict=90 test.thresh=0.05 max.bp=100 "
    "model.type={LG/GTR} invariants.cat.bool=false empirical.freq.bool=true  raxml.nb_proc=1 "
    "raxml.nb_bp=100 raxml.bp_type=rapid]\n"
    "\n"
    "Parameters in brackets are optional, default values are detailed.\n"
    "Parameter sequence.type must be set either to \"dna\" or \"protein\".\n"
    "The alignment file format specified with \"aln.type\" should be either FASTA, "
    "PHYLIP_INTER (default, interleaved) or PHYLIP_SEQ (sequential).\n"
    "The path to RAxML has to be specified with the parameter \"raxml.path\".\n"
    "\n"
    "Branch lengths of the reference tree would be estimated given the provided alignment "
    "file with default (LG+G4+F for protein sequences or GTR+G4+F for dna sequences) or "
    "user-defined model of substitution. \n"
    "If no gene tree is provided, it will be computed with the same parameters. \n"
    "The \"raxml.bp_type\" specify wether \"real\" (for real bootstraps), or \"rapid\" BP "
    "support values would be computed for the gene tree. Number of replicates can be "
    "specified with the \"raxml.nb_bp\" parameter. These BP support values are the one used "
    "by Tarnvel to consider a LGT as significant or not.\n"
    "If the RAxML-Pthreads version is installed, the nb of CPUs to be used by RAxML can be "
    "set with the \"raxml.nb_proc\" parameter (and in this case should be superior to 1 to "
    "work). ";

ParameterMap buildParameterMap(int argc, char* argv[]) {
  // Messages about malformed arguments go to standard error.
  return readParameterArguments(argc, argv, std::cerr);
}

RunSettings readRunSettings(const ParameterMap& params) {
  CoutFormatGuard guard;
  RunSettings s;
  // Keys are read in this order so that each check below runs once the fields it uses are set. A
  // failing check stops the read before later keys are read or their warnings printed.
  s.methodName = readString(params, "method.name", "Fast", WARN);
  s.multiRoot = readBoolean(params, "multi_root.bool", true, WARN);
  s.geneTreeFile = readFilePath(params, "genetree.file", false);
  s.inputTreeFile = readFilePath(params, "input.tree.file", true);
  s.alnFile = readFilePath(params, "aln.file", true);
  s.outgroupFile = readFilePath(params, "outgroup.file", false);
  s.sequenceType = readString(params, "sequence.type", "", SILENT);
  s.alnType = readString(params, "aln.type", "PHYLIP_INTER", WARN);
  s.model = readString(params, "model.type", "", SILENT);
  s.invariants = readBoolean(params, "invariants.cat.bool", false, WARN);
  s.empiricalFrequencies = readBoolean(params, "empirical.freq.bool", true, WARN);
  s.raxmlPath = readFilePath(params, "raxml.path", true);
  s.raxmlNbProc = readInt(params, "raxml.nb_proc", 1);
  s.raxmlNbBp = readInt(params, "raxml.nb_bp", 100);
  s.raxmlBpType = readString(params, "raxml.bp_type", "rapid", WARN);
  // The check comes right after raxml.bp_type is read, so a bad mode is refused before any other
  // check, even in a run that never calls RAxML.
  checkBootstrapMode(s);
  // Read for its check only: the raw value acts.
  readFilePath(params, "geneoptimized.reftree.file", false);
  s.geneOptimizedRefTreeFile = rawValue(params, "geneoptimized.reftree.file");
  // This runs before checkMethodName, so an unknown method.name reaches runsRaxml as written. It
  // may lower raxmlNbProc, which is therefore read before this call.
  checkRaxmlUse(s);
  s.saveGeneOptimizedRefTree = readBoolean(params, "save.geneoptimized.reftree", false, SILENT);
  debug::on = readBoolean(params, "debug", false, SILENT);
  s.fwdDepth = readInt(params, "fwd.depth", 0);
  checkDepthAgainstMethod(s);
  s.bootThreshConflict = readDouble(params, "boot.thresh.conflict", 90.0, WARN);
  s.maxBp = readDouble(params, "max.bp", 100.0, WARN);
  s.testThresh = readDouble(params, "test.thresh", 0.05, SILENT);

  checkAlignmentFormat(s);
  checkSequenceType(s);
  // The default model is filled in only after the sequence type has been accepted, so it is always
  // LG or GTR here.
  if (s.model.empty())
    s.model = s.sequenceType == "protein" ? "LG" : "GTR";
  checkModelAgainstSequenceType(s);
  // These letters are kept apart from the model name and appended to it where the model text is
  // built.
  s.invariantText = s.invariants ? "I" : "";
  s.frequencyText = s.empiricalFrequencies ? "F" : "";
  checkMethodName(s);
  checkSupportScale(s);
  // The Slow method's programs are checked only after every other setting has been read and
  // accepted.
  requireSlowRunPrograms(s);
  // methodCode is 1 for a Slow run and 0 otherwise.
  s.methodCode = s.isSlow() ? 1 : 0;
  return s;
}

std::unique_ptr<bpp::TreeTemplate<bpp::Node>> readReferenceTree(ParameterMap& params,
                                                                 const RunSettings& settings) {
  std::unique_ptr<bpp::TreeTemplate<bpp::Node>> tree;
  {
    // The guard's scope closes after the tree is read, before the checks that follow.
    CoutFormatGuard guard;
    // The format's warning is printed here; the tree's reader takes it as it is.
    const std::string format = readString(params, "input.tree.format", "Newick", WARN);
    tree = readReferenceTreeFile(format, settings.inputTreeFile);
  }
  refuseSingleSonNodes(*tree, "reference tree");
  // With multi_root.bool=false, only the tree's own rooting is searched, so an unrooted tree has
  // no rooting to search and is refused.
  if (!settings.multiRoot && !tree->isRooted())
    throw RunFailure(
        "Error: The provided tree is unrooted, and \"multi_root.bool\""
        " is set to \"false\". Either provide a rooted tree or set"
        "\"multi_root.bool\" to \"true\"");
  // Every run numbers the rootings of the tree by re-rooting it, which needs
  // a length on every branch or on none.
  refuseSomeBranchLengthsMissing(
      *tree, treeFileDescription("reference tree", settings.inputTreeFile, "input.tree.file"));
  return tree;
}

void warnAboutSupportScale(const RunSettings& settings) {
  // The warning is printed when the threshold equals max.bp too; for example,
  // boot.thresh.conflict=90 with max.bp=90 prints it.
  if (settings.bootThreshConflict >= settings.maxBp)
    std::cout << "Warning ! The parameter \"max.bp\" is below the support"
              << "threshold for conflict. " << std::endl;
}

void printBanner(const RunSettings& settings) {
  const std::string stars(61, '*');
  std::cout << std::endl;
  std::cout << stars << std::endl;
  std::cout << " Tarnvel's Statistical tree reconciliation, " << settings.methodName
            << " version. " << std::endl;
  std::cout << "   Support value threshold for conflict: " << settings.bootThreshConflict
            << std::endl;
  // The ELW-test threshold is printed only for a Slow run, the only method that uses test.thresh.
  if (settings.isSlow())
    std::cout << "   P-value threshold for conflict (ELW-test): " << settings.testThresh
              << std::endl;
  std::cout << "   Maximum search depth : " << settings.fwdDepth << std::endl;
  std::cout << stars << std::endl;
}

}  // namespace tarnvel
