#ifndef TARNVEL_TESTS_E2E_TARNVELRUNFIXTURE_H
#define TARNVEL_TESTS_E2E_TARNVELRUNFIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/ProcessRunner.h"

namespace tarnvel_test {

// The start lines of every run.
extern const std::string START;

// The banner for a method, its thresholds (the test threshold only for
// "Slow", else empty) and the search depth, as printed.
std::string banner(const std::string& method, const std::string& threshold,
                   const std::string& testThreshold, const std::string& depth);

// What a run printed after its banner (the whole text when it printed none).
std::string afterBanner(const std::string& out);

// The line of a run reading "defaults.params" (ALL_DEFAULTS).
extern const std::string PARSING_DEFAULTS;
// The lines of the reference tree ref.nwk read in Newick.
extern const std::string TREE_READ;
// The lines of the unicity checks of the alignment's names, of a given gene
// tree's (after the line saying it was given) and of the reference tree's.
extern const std::string ALIGNMENT_CHECK;
extern const std::string GENE_CHECKS;
extern const std::string REFERENCE_CHECK;
// What a run prints last when the gene tree has the reference topology.
extern const std::string SAME_TOPOLOGY_END;
// What follows the banner of a run given a gene tree of the reference
// topology, through its end.
extern const std::string SAME_TREES_END;

// Where a refused run says why: always on standard error; the refusals that
// end the report are printed on standard output too, after its progress.
enum class Shown { OnErrorOnly, AlsoOnOutput };

// The standard output of a refused run from `progress` on: `progress`, then
// the refusal's `message` when it is shown there too.
std::string refusedOutput(const std::string& progress, const std::string& message, Shown shown);

// Every entry of a folder: a file's checksum, a link's target, "folder", or
// "special file" (a named pipe, a socket: never opened).
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder);

// Every optional parameter that warns when absent, so that outputs hold only
// the lines a case is about.
extern const std::string ALL_DEFAULTS;

// Runs the built program in a fresh temporary folder and compares whole
// outputs, with the execution time masked and the lines of waits for CPUs
// removed.
class TarnvelRun : public testing::Test {
 protected:
  ProcessResult runRaw(const std::vector<std::string>& args) const {
    ProcessResult result = runProcess(TARNVEL_BINARY, args, dir_.path());
    result.out = maskRunDetails(result.out);
    result.err = withoutCpuWaits(result.err);
    return result;
  }

  // runRaw with standard output sent to `outputPath` (/dev/full for a full
  // disk), or into a pipe nobody reads when it is empty: nothing collected.
  ProcessResult runWritingTo(const std::string& outputPath,
                             const std::vector<std::string>& args) const {
    ProcessResult result = runProcessWritingTo(outputPath, TARNVEL_BINARY, args, dir_.path());
    result.err = withoutCpuWaits(result.err);
    return result;
  }

  // An empty executable file named "raxml" in the run's folder: runs that
  // call RAxML first check that raxml.path names a program, and these runs
  // end, or get their trees, before RAxML would run.
  void writeStubRaxml() const;

  // runRaw, then a failure of the test for every entry of the run's folder
  // that the run changed or removed (it may add files).
  ProcessResult runKeepingInputs(const std::vector<std::string>& args) const;

  // runRaw, then a failure of the test when the run's folder is not exactly
  // as it was: a refused run neither writes, changes nor removes anything.
  ProcessResult runWritingNothing(const std::vector<std::string>& args) const;

  // Puts a stand-in tf first on the search path for the rest of the test: it
  // answers `tf --check` as the real tf does when IQ-TREE is found, which is
  // all that Slow runs ending before any tf run need, and fails on anything
  // else.
  void putStandInTfOnSearchPath();

  TempDir dir_;

 private:
  TempDir tools_;
  std::unique_ptr<ScopedEnv> searchPath_;
};

}  // namespace tarnvel_test

#endif
