/*
 * Helpers for the search tests. rootSidesOf and rootRange give rootings their numbers. traceOf
 * captures what an action prints under chosen trace switches. SearchInTempFolder runs each test in
 * its own folder and maps sides and blocks through rootSides_, which a test fills before calling
 * rootingOn, rootingsOn or reportOf.
 */
#include "search/SearchTestHelpers.h"

#include <Bpp/Phyl/BipartitionList.h>
#include <gtest/gtest.h>

#include "search/debug_fastFWD.h"

namespace tarnvel_test {

RootSides rootSidesOf(const PhyloTree& tree) {
  return RootSides(bpp::BipartitionList(tree, true));
}

std::vector<unsigned int> rootRange(unsigned int count) {
  std::vector<unsigned int> roots;
  for (unsigned int i = 0; i < count; ++i)
    roots.push_back(i);
  return roots;
}

std::string traceOf(const std::function<void()>& action, bool on, std::uint32_t indent) {
  const bool savedOn = debug::on;
  const std::uint32_t savedIndent = debug::indent;
  debug::on = on;
  debug::indent = indent;
  // Any exception is held here rather than left to unwind, so the capture is always ended and both
  // switches are put back before it is rethrown.
  testing::internal::CaptureStdout();
  std::exception_ptr failure;
  try {
    action();
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string output = testing::internal::GetCapturedStdout();
  debug::on = savedOn;
  debug::indent = savedIndent;
  if (failure)
    std::rethrow_exception(failure);
  return output;
}

void SearchInTempFolder::SetUp() {
  // The folder left here is saved so that TearDown can return to it, whatever the test did inside
  // dir_.
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
}

void SearchInTempFolder::TearDown() { std::filesystem::current_path(previous_); }

unsigned int SearchInTempFolder::rootingOn(const std::vector<std::string>& side) const {
  for (unsigned int i = 0; i < rootSides_.getNumberOfBipartitions(); ++i) {
    const std::vector<std::vector<std::string>> sides = rootSides_.getSides(i);
    if (sides[0] == side || sides[1] == side)
      return i;
  }
  // A side found under no rooting records a non-fatal failure and gives rooting 0, so the test
  // goes on to report its other mismatches.
  ADD_FAILURE() << "no rooting with that side";
  return 0;
}

std::vector<unsigned int> SearchInTempFolder::rootingsOn(
    const std::vector<std::vector<std::string>>& sides) const {
  std::vector<unsigned int> roots;
  for (const std::vector<std::string>& side : sides)
    roots.push_back(rootingOn(side));
  return roots;
}

std::string SearchInTempFolder::reportOf(
    const std::function<std::string(unsigned int)>& blockOf) const {
  std::string report;
  for (unsigned int i = 0; i < rootSides_.getNumberOfBipartitions(); ++i)
    report += "===== Root " + std::to_string(i) + " EVENTS =====\n" + blockOf(i);
  return report;
}

}  // namespace tarnvel_test
