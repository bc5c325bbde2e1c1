#ifndef TARNVEL_DRIVER_PARAMETERKEYS_H
#define TARNVEL_DRIVER_PARAMETERKEYS_H

#include <map>
#include <string>
#include <vector>

namespace tarnvel {

// Every key a run reads: its own parameters, the tree keys Bio++'s tree
// reader takes (input.tree.format), and param / params, which name parameter
// files.
const std::vector<std::string>& knownParameterKeys();

// The parameters that name a file.
const std::vector<std::string>& fileParameterKeys();

// The number of single-character insertions, deletions, substitutions and
// swaps of two neighbouring characters that turn `a` into `b` (optimal string
// alignment). O(|a| x |b|).
std::size_t editDistance(const std::string& a, const std::string& b);

// The known key nearest to `key` by editDistance (the first in the list on a
// tie).
std::string closestKnownKey(const std::string& key);

// One warning line (no line end) for each key of `params` that no run reads,
// in key order, naming the closest known key.
std::vector<std::string> unknownKeyWarnings(const std::map<std::string, std::string>& params);

}  // namespace tarnvel

#endif
