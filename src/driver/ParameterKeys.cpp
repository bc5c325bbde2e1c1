/*
 * Holds the fixed lists of known keys and file-naming keys, both built once as function-local
 * statics, and makes the unknown-key warnings from them. unknownKeyWarnings skips each key found
 * in knownParameterKeys and asks closestKnownKey for a suggestion, which comes from editDistance.
 * closestKnownKey gives up past longestSuggestedKey, so the distance tables stay small. Very long
 * keys are cut for display by shownKey.
 */
#include "driver/ParameterKeys.h"

#include <algorithm>

namespace tarnvel {

const std::vector<std::string>& knownParameterKeys() {
  static const std::vector<std::string> keys = {
      "input.tree.file",  "input.tree.format",   "aln.file",
      "aln.type",         "sequence.type",       "raxml.path",
      "genetree.file",    "method.name",         "fwd.depth",
      "multi_root.bool",  "boot.thresh.conflict", "max.bp",
      "test.thresh",      "model.type",          "invariants.cat.bool",
      "empirical.freq.bool", "raxml.nb_proc",    "raxml.nb_bp",
      "raxml.bp_type",    "geneoptimized.reftree.file", "save.geneoptimized.reftree",
      "outgroup.file",    "debug",               "param",
      "params"};
  return keys;
}

const std::vector<std::string>& fileParameterKeys() {
  // Each of these is also in knownParameterKeys; checkBlanksInFileValues checks the winning
  // setting of each.
  static const std::vector<std::string> keys = {"input.tree.file", "aln.file", "raxml.path",
                                                "genetree.file",   "outgroup.file",
                                                "geneoptimized.reftree.file"};
  return keys;
}

std::size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j]: distance between the first i characters of a and the first j of b.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // The first column and row hold the cost of deleting or inserting a whole prefix.
  for (std::size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Swap of two neighbours costs 1. For "ab" against "ba", d[2][2] is 2 by substitutions, but
      // the swap gives d[0][0] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::size_t longestSuggestedKey() {
  std::size_t longest = 0;
  for (const std::string& known : knownParameterKeys())
    longest = std::max(longest, known.size());
  // The longest known keys have 26 characters, so keys up to 52 characters get a suggestion.
  return 2 * longest;
}

std::string closestKnownKey(const std::string& key) {
  // An empty result tells unknownKeyWarnings to add no suggestion.
  if (key.size() > longestSuggestedKey())
    return std::string();
  const std::vector<std::string>& keys = knownParameterKeys();
  // Starting from the first key and replacing only on a strictly smaller distance keeps the
  // earliest key on a tie.
  std::string best = keys.front();
  std::size_t bestDistance = editDistance(key, best);
  for (const std::string& candidate : keys) {
    const std::size_t distance = editDistance(key, candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

namespace {

// Keys longer than this are shown by their start and their length.
constexpr std::size_t SHOWN_KEY_LENGTH = 64;
constexpr std::size_t SHOWN_KEY_START = 48;

// The key in quotes; a very long one cut, with its length.
std::string shownKey(const std::string& key) {
  if (key.size() <= SHOWN_KEY_LENGTH)
    return "\"" + key + "\"";
  // A 100-character key shows as its first 48 characters, then "...", then "(100 characters)".
  return "\"" + key.substr(0, SHOWN_KEY_START) + "...\" (" + std::to_string(key.size()) +
         " characters)";
}

}  // namespace

std::vector<std::string> unknownKeyWarnings(const std::map<std::string, std::string>& params) {
  const std::vector<std::string>& keys = knownParameterKeys();
  std::vector<std::string> warnings;
  // The map is ordered, so warnings come in key order.
  for (const auto& entry : params) {
    if (std::find(keys.begin(), keys.end(), entry.first) != keys.end())
      continue;
    const std::string closest = closestKnownKey(entry.first);
    warnings.push_back("Warning: unknown parameter " + shownKey(entry.first) + " is ignored" +
                       (closest.empty() ? std::string()
                                        : " (the closest known parameter is \"" + closest + "\")") +
                       ".");
  }
  return warnings;
}

}  // namespace tarnvel
