/*
 * Small helpers shared by model tests: parse Newick with supports, return the text of a thrown
 * RunFailure or std::exception, compare topologies with leak reports held off, and write a
 * caterpillar as Newick.
 */
#include "support/ModelTestHelpers.h"

#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include "model/RunFailure.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarnvel_test {

PhyloTreePtr parseTree(const std::string& newick) {
  return PhyloTreePtr(bpp::TreeTemplateTools::parenthesisToTree(
      newick, true, bpp::TreeTools::BOOTSTRAP, false, false));
}

std::string runFailureText(const std::function<void()>& action,
                           tarnvel::RunFailure::Stream stream) {
  try {
    action();
  } catch (const tarnvel::RunFailure& failure) {
    // The checks run inside the catch, so a wrong stream or status is reported and the text still
    // returned.
    EXPECT_EQ(failure.getStream(), stream);
    EXPECT_EQ(failure.getStatus(), -1);
    return failure.what();
  }
  return "(no failure)";
}

bool bioppHaveSameTopology(const PhyloTree& first, const PhyloTree& second) {
#if defined(__SANITIZE_ADDRESS__)
  // Allocations made while this object lives are left out of leak reports.
  const __lsan::ScopedDisabler leaksInsideBiopp;
#endif
  return bpp::TreeTools::haveSameTopology(first, second);
}

std::string caterpillarText(size_t depth) {
  std::string text = "(s1:0.1,s2:0.1)";
  // Depth 2 gives "((s1:0.1,s2:0.1)90:0.1,s3:0.1);"; depth 0 or 1 gives the cherry alone.
  for (size_t i = 3; i <= depth + 1; ++i)
    text = "(" + text + "90:0.1,s" + std::to_string(i) + ":0.1)";
  return text + ";";
}

std::string exceptionText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    // Throws of non-std types are not caught.
    return e.what();
  }
  return "(no exception)";
}

}  // namespace tarnvel_test
