#ifndef TARNVEL_DRIVER_RUNSETTINGS_H
#define TARNVEL_DRIVER_RUNSETTINGS_H

#include <map>
#include <memory>
#include <string>

#include <Bpp/Phyl/Node.h>
#include <Bpp/Phyl/TreeTemplate.h>

namespace tarnvel {

using ParameterMap = std::map<std::string, std::string>;

// Every parameter of a run, read once from the parameter map, with the values
// derived from them. Held by the entry routine for the whole run.
struct RunSettings {
  std::string methodName;
  bool multiRoot = true;
  std::string geneTreeFile;
  std::string inputTreeFile;
  std::string alnFile;
  std::string outgroupFile;
  std::string sequenceType;
  std::string alnType;
  std::string model;  // model.type, or LG / GTR when it is empty
  bool invariants = false;
  bool empiricalFrequencies = true;
  std::string invariantText;  // "I" or ""
  std::string frequencyText;  // "F" or ""
  std::string raxmlPath;
  int raxmlNbProc = 1;
  int raxmlNbBp = 100;
  std::string raxmlBpType;
  std::string geneOptimizedRefTreeFile;  // the raw value: acts whenever not empty
  bool saveGeneOptimizedRefTree = false;
  int fwdDepth = 0;
  double bootThreshConflict = 90.0;
  double maxBp = 100.0;
  double testThresh = 0.05;
  int methodCode = 0;  // 1 for "Slow"

  bool isSlow() const { return methodName == "Slow"; }
};

// The usage text printed when the program gets no argument (no final line end).
extern const char* const USAGE_TEXT;

// The key=value map of the command line, `param=<file>` arguments expanded in
// place (the last value of a key wins). Bio++ prints its parsing lines; see
// readParameterArguments for the checks (cycles, unknown keys, blanks).
ParameterMap buildParameterMap(int argc, char* argv[]);

// Reads every parameter in order, with Bio++'s warnings for absent ones, sets
// the tracing switch, and applies the value checks. A refused value throws
// RunFailure with its exact message.
RunSettings readRunSettings(const ParameterMap& params);

// Reads the reference tree named by input.tree.file / input.tree.format and
// refuses an unrooted one when multi_root.bool is false. Returns a tree owned
// by the caller.
std::unique_ptr<bpp::TreeTemplate<bpp::Node>> readReferenceTree(ParameterMap& params,
                                                                 const RunSettings& settings);

// The max.bp warning, when the support scale does not exceed the threshold.
void warnAboutSupportScale(const RunSettings& settings);

// The banner that opens the analysis.
void printBanner(const RunSettings& settings);

}  // namespace tarnvel

#endif
