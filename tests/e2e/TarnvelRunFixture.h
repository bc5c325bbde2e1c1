#ifndef TARNVEL_TESTS_E2E_TARNVELRUNFIXTURE_H
#define TARNVEL_TESTS_E2E_TARNVELRUNFIXTURE_H

#include <gtest/gtest.h>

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

// Every optional parameter that warns when absent, so that outputs hold only
// the lines a case is about.
extern const std::string ALL_DEFAULTS;

// Runs the built program in a fresh temporary folder and compares whole
// outputs, with the execution time masked.
class TarnvelRun : public testing::Test {
 protected:
  ProcessResult runRaw(const std::vector<std::string>& args) const {
    ProcessResult result = runProcess(TARNVEL_BINARY, args, dir_.path());
    result.out = maskRunDetails(result.out);
    return result;
  }

  // An empty executable file named "raxml" in the run's folder: runs that
  // call RAxML first check that raxml.path names a program, and these runs
  // end, or get their trees, before RAxML would run.
  void writeStubRaxml() const;

  TempDir dir_;
};

}  // namespace tarnvel_test

#endif
