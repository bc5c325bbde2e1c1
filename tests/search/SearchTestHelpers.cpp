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

}  // namespace tarnvel_test
