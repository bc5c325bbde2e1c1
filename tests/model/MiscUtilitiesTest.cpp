#include "model/MiscUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <Bpp/Exceptions.h>

namespace {

struct DurationCase {
  double seconds;
  const char* expected;
};

TEST(DisplayTime, TruncatesEveryFieldTowardZero) {
  const DurationCase cases[] = {
      {0.0, "0d, 0h, 0m, 0s"},
      {86400.0 + 3600.0 + 60.0 + 1.0, "1d, 1h, 1m, 1s"},
      {86400.0 - 0.01, "0d, 23h, 59m, 59s"},
      {59.99, "0d, 0h, 0m, 59s"},
      {7200.0, "0d, 2h, 0m, 0s"},
      {3725.9, "0d, 1h, 2m, 5s"},
      {3.0 * 86400.0 + 59.0 * 60.0, "3d, 0h, 59m, 0s"},
  };
  for (const DurationCase& c : cases)
    EXPECT_EQ(displayTime(c.seconds), c.expected) << c.seconds << " seconds";
}

TEST(DisplayTime, MessageFormKeepsTheFractionInDefaultFormat) {
  testing::internal::CaptureStdout();
  displayTime("Took", 3725.5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Took 0d, 1h, 2m, 5.5s.\n");
}

TEST(IsUnique, ReportsEveryExtraCopyInSortedOrder) {
  struct Case {
    std::vector<std::string> names;
    bool verbose;
    bool expected;
    const char* printed;
  };
  const Case cases[] = {
      {{}, true, true, ""},
      {{}, false, true, ""},
      {{"b", "a", "b", "b"}, true, false, "\t\"b\" extra copy found.\n\t\"b\" extra copy found.\n"},
      {{"b", "a", "b", "b"}, false, false, ""},
      {{"a", "b"}, true, true, "\tNo duplicate found.\n"},
      {{"a", "b"}, false, true, ""},
      {{"z", "y", "z", "y"}, true, false, "\t\"y\" extra copy found.\n\t\"z\" extra copy found.\n"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> before = c.names;
    testing::internal::CaptureStdout();
    const bool unique = isUnique(c.names, c.verbose);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(unique, c.expected);
    EXPECT_EQ(c.names, before) << "the caller's list must not be sorted";
  }
}

TEST(ContainsAll, ComparesAsSetsAndSortsBothArguments) {
  std::vector<std::string> a{"c", "a", "b"};
  std::vector<std::string> b{"b", "a"};
  EXPECT_TRUE(containsAll(a, b));
  EXPECT_EQ(a, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(b, (std::vector<std::string>{"a", "b"}));

  std::vector<std::string> missing{"d", "a"};
  EXPECT_FALSE(containsAll(a, missing));
}

TEST(ContainsAll, FewerElementsIsFalseAndLeavesBothUntouched) {
  std::vector<std::string> a{"x"};
  std::vector<std::string> b{"x", "x"};
  EXPECT_FALSE(containsAll(a, b));
  EXPECT_EQ(a, std::vector<std::string>{"x"});
  EXPECT_EQ(b, (std::vector<std::string>{"x", "x"}));
}

TEST(ContainsAll, EmptyVectorsAreHandled) {
  std::vector<std::string> emptyA, emptyB;
  EXPECT_TRUE(containsAll(emptyA, emptyB));
  std::vector<std::string> some{"b", "a"};
  std::vector<std::string> none;
  EXPECT_TRUE(containsAll(some, none));
  // Repeated names in b count once each when a is large enough.
  std::vector<std::string> big{"x", "y", "z"};
  std::vector<std::string> repeated{"x", "x"};
  EXPECT_TRUE(containsAll(big, repeated));
}

TEST(ScoreArithmetic, RemoveFirstSumPow5AndDivide) {
  EXPECT_EQ(vector_remove_first({2, 1, 2}, 2), (std::vector<double>{1, 2}));
  EXPECT_EQ(vector_remove_first({2, 1}, 5), (std::vector<double>{2, 1}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(vector_remove_first({1, nan}, nan).size(), 2u) << "a NaN equals nothing";
  EXPECT_EQ(list_remove_first({3, 4, 3}, 3), (std::list<double>{4, 3}));
  EXPECT_DOUBLE_EQ(sumpow5({}), 0.0);
  EXPECT_DOUBLE_EQ(sumpow5({1, 2}), 33.0);
  EXPECT_EQ(divvec({90, 45}, 90), (std::vector<double>{1, 0.5}));
}

TEST(ScoreArithmetic, SumExpIsStableAndRefusesEmpty) {
  EXPECT_NEAR(sumexp({0.0, 0.0}), 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(sumexp({1.0, 2.0}), std::exp(1.0) + std::exp(2.0));
  EXPECT_THROW(sumexp({}), bpp::Exception);
}

TEST(GetTagCurRefRoots, EachRootFollowedByUnderscore) {
  EXPECT_EQ(getTagCurRefRoots({}), "");
  EXPECT_EQ(getTagCurRefRoots({0}), "0_");
  EXPECT_EQ(getTagCurRefRoots({3, 7}), "3_7_");
}

TEST(Split, DropsEmptyPiecesAndUsesTheWholeDelimiter) {
  EXPECT_EQ(split("a,,b,", ","), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split("a::b:c", "::"), (std::vector<std::string>{"a", "b:c"}));
  EXPECT_EQ(split("", ","), std::vector<std::string>{});
  EXPECT_EQ(split("abc", ","), std::vector<std::string>{"abc"});
}

TEST(NameListMaps, EqualityAndCommonEntriesIgnoreKeysAndOrder) {
  std::map<int, std::vector<std::string>> m1{{1, {"b", "a"}}, {2, {"c"}}};
  std::map<int, std::vector<std::string>> m2{{7, {"c"}}, {9, {"a", "b"}}};
  std::map<int, std::vector<std::string>> m3{{1, {"a", "a"}}, {2, {"c"}}};
  EXPECT_TRUE(mapStringEquals(m1, m2));
  EXPECT_FALSE(mapStringEquals(m1, m3));

  std::vector<std::string> common;
  EXPECT_EQ(countCommonElementsMapString(m1, m3, &common), 1u);
  EXPECT_EQ(common, std::vector<std::string>{"c"});
  common.clear();
  EXPECT_EQ(countCommonElementsMapString(m1, m2, &common), 2u);
  EXPECT_EQ(common, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(countCommonElementsMapString(m1, m2, nullptr), 2u);
}

TEST(Fexists, TellsReadableFilesFromMissingOnes) {
  EXPECT_TRUE(fexists("/proc/self/status"));
  EXPECT_FALSE(fexists("/nonexistent/tarnvel/file"));
}

}  // namespace
