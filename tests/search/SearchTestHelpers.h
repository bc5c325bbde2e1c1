#ifndef TARNVEL_TESTS_SEARCH_SEARCHTESTHELPERS_H
#define TARNVEL_TESTS_SEARCH_SEARCHTESTHELPERS_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/ProcessRunner.h"
#include "model/RootSides.h"
#include "model/TreeTypes.h"

namespace tarnvel_test {

// The root sides of a tree as the rootings number them: its bipartition list
// with sorted names.
RootSides rootSidesOf(const PhyloTree& tree);

// 0, 1, ..., count - 1.
std::vector<unsigned int> rootRange(unsigned int count);

// What `action` writes on standard output with the trace switched on (or
// off), the trace level starting at `indent`. The switch and the level are
// put back afterwards; an exception from `action` is rethrown after that.
std::string traceOf(const std::function<void()>& action, bool on = true,
                    std::uint32_t indent = 0);

// A search run in a temporary folder of its own (the current folder while the
// test runs), with the root sides of the last searched tree to name rootings.
class SearchInTempFolder : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The rooting whose one side is `side` (sorted), in the last search's tree.
  unsigned int rootingOn(const std::vector<std::string>& side) const;
  std::vector<unsigned int> rootingsOn(const std::vector<std::vector<std::string>>& sides) const;

  // The report of every rooting of the last search's tree, each block made
  // by `blockOf` from its root number.
  std::string reportOf(const std::function<std::string(unsigned int)>& blockOf) const;

  TempDir dir_;
  std::filesystem::path previous_;
  RootSides rootSides_;
};

}  // namespace tarnvel_test

#endif
