/*
 * Checks the helpers that turn lists of species names into message text.
 */
#include "driver/SpeciesLists.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

TEST(NamesMissingFrom, SortedDistinctAndOnlyThoseMissing) {
  // The result is sorted in byte order, so upper case comes first ("D" before "b"), and duplicates
  // are dropped.
  EXPECT_EQ(tarnvel::namesMissingFrom({"D", "b", "A", "D", "c"}, {"c", "A"}),
            (Names{"D", "b"}));
  EXPECT_EQ(tarnvel::namesMissingFrom({"A", "B"}, {"B", "A", "C"}), Names{});
  EXPECT_EQ(tarnvel::namesMissingFrom({}, {"A"}), Names{});
  EXPECT_EQ(tarnvel::namesMissingFrom({"A"}, {}), Names{"A"});
}

TEST(ShortNameList, ListsUpToTheLimitThenCountsTheRest) {
  const struct {
    Names names;
    std::size_t shown;
    std::string text;
  } cases[] = {
      {{}, 10, ""},
      {{"A"}, 10, "A"},
      {{"A", "B", "C"}, 10, "A, B, C"},
      {{"A", "B", "C"}, 3, "A, B, C"},
      {{"A", "B", "C", "D"}, 3, "A, B, C and 1 more"},
      {{"A", "B", "C", "D", "E"}, 2, "A, B and 3 more"},
      {{"A", "B"}, 0, " and 2 more"},
  };
  // A limit of 0 still yields the count, with its leading blank.
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::shortNameList(c.names, c.shown), c.text) << c.shown;
  Names twelve;
  for (char c = 'a'; c < 'a' + 12; ++c)
    twelve.push_back(std::string(1, c));
  // Without a limit, ten names are shown.
  EXPECT_EQ(tarnvel::shortNameList(twelve), "a, b, c, d, e, f, g, h, i, j and 2 more");
}

TEST(SpeciesLine, EmptyWithoutNames) {
  EXPECT_EQ(tarnvel::speciesLine("Missing", {}), "");
  // A non-empty list starts on a new line and ends with a period.
  EXPECT_EQ(tarnvel::speciesLine("Missing", {"A", "B"}), "\nMissing: A, B.");
}

}  // namespace
