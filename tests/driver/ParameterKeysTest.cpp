/*
 * Pins down the parameter-key checks: the edit distance between two keys, the known key suggested
 * for a mistyped one, the warning lines printed for unknown keys, and the list of known keys
 * itself. The warning cases reuse typos from the suggestion cases, such as fwd.dpeth, so each
 * warning is expected to carry the same suggestion closestKnownKey gives.
 */
#include "driver/ParameterKeys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tarnvel::closestKnownKey;
using tarnvel::editDistance;

// A swap of two neighbouring letters costs one edit ("abc" to "acb"), yet "ca" to "abc" costs 3
// rather than 2: a swapped pair may not be edited again, as in the optimal string alignment
// distance.
TEST(EditDistance, CountsInsertionsDeletionsChangesAndSwaps) {
  struct Case {
    std::string a;
    std::string b;
    std::size_t distance;
  };
  const Case cases[] = {
      {"", "", 0},          {"", "abc", 3},       {"abc", "", 3},
      {"abc", "abc", 0},    {"abc", "abd", 1},    {"abc", "ab", 1},
      {"ab", "abc", 1},     {"abc", "acb", 1},    {"ca", "abc", 3},
      {"kitten", "sitting", 3},
      {"boot.tresh.conflict", "boot.thresh.conflict", 1},
      {"fwd.dpeth", "fwd.depth", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // Each pair is also checked reversed, so the distance must not depend on the order of the
    // arguments.
    EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

// Case counts as a difference ("Method.Name" is two changes from "method.name"), and an exact
// match such as "params" comes back unchanged.
TEST(ClosestKnownKey, NamesTheKeyATypoMeant) {
  const std::pair<std::string, std::string> cases[] = {
      {"boot.tresh.conflict", "boot.thresh.conflict"},
      {"fwd.dpeth", "fwd.depth"},
      {"raxml.nb_bps", "raxml.nb_bp"},
      {"raxml.nbproc", "raxml.nb_proc"},
      {"input.tree.fromat", "input.tree.format"},
      {"genetree.fil", "genetree.file"},
      {"Method.Name", "method.name"},
      {"params", "params"},
      {"max_bp", "max.bp"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(closestKnownKey(c.first), c.second) << c.first;
}

TEST(UnknownKeyWarnings, OneLinePerUnknownKeyInKeyOrder) {
  std::map<std::string, std::string> params;
  // With every known key present no warning is expected. The three unknown keys added next come
  // back in std::map key order, so the empty key comes first, and even it gets a suggestion.
  for (const std::string& key : tarnvel::knownParameterKeys())
    params[key] = "x";
  EXPECT_TRUE(tarnvel::unknownKeyWarnings(params).empty());
  params["fwd.dpeth"] = "1";
  params["boot.tresh.conflict"] = "95";
  params[""] = "8";
  EXPECT_EQ(tarnvel::unknownKeyWarnings(params),
            (std::vector<std::string>{
                "Warning: unknown parameter \"\" is ignored (the closest known parameter is "
                "\"debug\").",
                "Warning: unknown parameter \"boot.tresh.conflict\" is ignored (the closest "
                "known parameter is \"boot.thresh.conflict\").",
                "Warning: unknown parameter \"fwd.dpeth\" is ignored (the closest known "
                "parameter is \"fwd.depth\")."}));
}

// A key far longer than every known one is no typo: nothing is suggested,
// and the warning shows its start and its length.
TEST(UnknownKeyWarnings, VeryLongKeysAreShortenedWithoutSuggestion) {
  const std::size_t limit = tarnvel::longestSuggestedKey();
  // "boot.thresh.conflict" has 20 characters, so 32 x's make atLimit exactly 52 long: the longest
  // key still given a suggestion, while one character more gets none. Keys of up to 64 characters
  // are shown whole; from 65 on, only the first 48 and the length are printed.
  EXPECT_EQ(limit, 52u);
  const std::string atLimit = "boot.thresh.conflict" + std::string(limit - 20, 'x');
  EXPECT_EQ(closestKnownKey(atLimit), "boot.thresh.conflict");
  EXPECT_EQ(closestKnownKey(atLimit + "x"), "");
  const std::string megabyte(1u << 20, 'k');
  EXPECT_EQ(closestKnownKey(megabyte), "");
  const struct {
    std::string key;
    std::string warning;
  } cases[] = {
      {atLimit + "x", "Warning: unknown parameter \"" + atLimit + "x\" is ignored."},
      {std::string(64, 'y'),
       "Warning: unknown parameter \"" + std::string(64, 'y') + "\" is ignored."},
      {std::string(65, 'z'), "Warning: unknown parameter \"" + std::string(48, 'z') +
                                 "...\" (65 characters) is ignored."},
      {megabyte, "Warning: unknown parameter \"" + std::string(48, 'k') +
                     "...\" (1048576 characters) is ignored."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::unknownKeyWarnings({{c.key, "1"}}), std::vector<std::string>{c.warning})
        << c.key.size();
}

TEST(KnownParameterKeys, HoldEveryParameterOnceAndTheFileKeys) {
  const std::vector<std::string>& keys = tarnvel::knownParameterKeys();
  EXPECT_EQ(keys.size(), 25u);
  std::vector<std::string> sorted(keys);
  // Sorting first lets adjacent_find detect any key listed twice.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (const std::string& key : tarnvel::fileParameterKeys())
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
}

}  // namespace
