#ifndef TARNVEL_TESTS_SEARCH_SEARCHTESTHELPERS_H
#define TARNVEL_TESTS_SEARCH_SEARCHTESTHELPERS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace tarnvel_test

#endif
