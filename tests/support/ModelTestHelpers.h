#ifndef TARNVEL_TESTS_SUPPORT_MODELTESTHELPERS_H
#define TARNVEL_TESTS_SUPPORT_MODELTESTHELPERS_H

#include <cstddef>
#include <functional>
#include <string>

#include "model/RunFailure.h"
#include "model/TreeTypes.h"

namespace tarnvel_test {

// A tree from Newick text, support labels read as "bootstrap".
PhyloTreePtr parseTree(const std::string& newick);

// The text of the tarnvel::RunFailure that `action` throws, after checking
// that it goes to `stream` with status -1; "(no failure)" otherwise.
std::string runFailureText(const std::function<void()>& action,
                           tarnvel::RunFailure::Stream stream = tarnvel::RunFailure::Stream::Out);

// bpp::TreeTools::haveSameTopology. Bio++ 2.4.1 leaks the two bipartition
// lists it builds; under the leak checker those allocations are not reported.
bool bioppHaveSameTopology(const PhyloTree& first, const PhyloTree& second);

// The Newick text of a caterpillar nested `depth` levels deep, over the
// species s1 to s<depth + 1>, with supports and lengths.
std::string caterpillarText(size_t depth);

// The text of the std::exception that `action` throws; "(no exception)" otherwise.
std::string exceptionText(const std::function<void()>& action);

}  // namespace tarnvel_test

#endif
