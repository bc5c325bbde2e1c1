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

// The longest key for which a known key is suggested: twice the longest
// known key. A longer key is no typo of a known one.
std::size_t longestSuggestedKey();

// The known key nearest to `key` by editDistance (the first in the list on a
// tie); "" for a key longer than longestSuggestedKey(), which bounds the
// work to O(longestSuggestedKey()) per known key whatever the key's length.
std::string closestKnownKey(const std::string& key);

// One warning line (no line end) for each key of `params` that no run reads,
// in key order, naming the closest known key when there is one. A key longer
// than 64 characters is shown by its first 48 and its length.
std::vector<std::string> unknownKeyWarnings(const std::map<std::string, std::string>& params);

}  // namespace tarnvel

#endif
