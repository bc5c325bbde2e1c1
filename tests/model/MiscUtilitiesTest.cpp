/*
 * Tests the helpers in MiscUtilities: time formatting, duplicate detection, set containment over
 * string vectors, small arithmetic on score vectors, string splitting, comparison of maps of name
 * lists, file existence, and reading, slicing and bootstrap-resampling binary character matrices.
 * Captured stdout checks the printed text, and a fixed RandomTools seed makes the resampling
 * repeatable. Each matrix test writes its input into its own temporary directory through the
 * BinaryMatrix fixture.
 */
#include "model/MiscUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <Bpp/Exceptions.h>
#include <Bpp/Numeric/Random/RandomTools.h>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"

namespace {

struct DurationCase {
  double seconds;
  const char* expected;
};

TEST(DisplayTime, TruncatesEveryFieldTowardZero) {
  // Each field is truncated, not rounded: 3725.9 s is 3600 s = 1h, then 125.9 s gives 2m, and the
  // 5.9 s left print as 5s. Likewise 86400 - 0.01 s stays at 23h 59m 59s.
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
  // The message form prints the seconds field in default stream formatting, so 5.5 keeps its
  // fraction. The line ends with a period.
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
  // Empty input prints nothing even when verbose. Each surplus copy gets its own line, so three
  // b's give two lines, and names appear in sorted order (y before z).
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
    // The check must work on a copy, because the caller's list is compared unchanged afterwards.
    EXPECT_EQ(c.names, before) << "the caller's list must not be sorted";
  }
}

TEST(ContainsAll, ComparesAsSetsAndSortsBothArguments) {
  std::vector<std::string> a{"c", "a", "b"};
  std::vector<std::string> b{"b", "a"};
  EXPECT_TRUE(containsAll(a, b));
  // A successful check leaves both arguments sorted in place.
  EXPECT_EQ(a, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(b, (std::vector<std::string>{"a", "b"}));

  std::vector<std::string> missing{"d", "a"};
  EXPECT_FALSE(containsAll(a, missing));
}

TEST(ContainsAll, FewerElementsIsFalseAndLeavesBothUntouched) {
  std::vector<std::string> a{"x"};
  std::vector<std::string> b{"x", "x"};
  // When b has more elements than a, the result is false and neither vector is reordered.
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
  // Only the first equal value is removed, and a value that is absent leaves the vector as it is.
  EXPECT_EQ(vector_remove_first({2, 1, 2}, 2), (std::vector<double>{1, 2}));
  EXPECT_EQ(vector_remove_first({2, 1}, 5), (std::vector<double>{2, 1}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(vector_remove_first({1, nan}, nan).size(), 2u) << "a NaN equals nothing";
  EXPECT_EQ(list_remove_first({3, 4, 3}, 3), (std::list<double>{4, 3}));
  EXPECT_DOUBLE_EQ(sumpow5({}), 0.0);
  // 1^5 + 2^5 = 1 + 32 = 33.
  EXPECT_DOUBLE_EQ(sumpow5({1, 2}), 33.0);
  // Every element is divided by the divisor: 90/90 = 1 and 45/90 = 0.5.
  EXPECT_EQ(divvec({90, 45}, 90), (std::vector<double>{1, 0.5}));
}

TEST(ScoreArithmetic, SumExpIsStableAndRefusesEmpty) {
  EXPECT_NEAR(sumexp({0.0, 0.0}), 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(sumexp({1.0, 2.0}), std::exp(1.0) + std::exp(2.0));
  // An empty vector throws bpp::Exception instead of returning 0.
  EXPECT_THROW(sumexp({}), bpp::Exception);
}

TEST(GetTagCurRefRoots, EachRootFollowedByUnderscore) {
  EXPECT_EQ(getTagCurRefRoots({}), "");
  EXPECT_EQ(getTagCurRefRoots({0}), "0_");
  EXPECT_EQ(getTagCurRefRoots({3, 7}), "3_7_");
}

TEST(Split, DropsEmptyPiecesAndUsesTheWholeDelimiter) {
  EXPECT_EQ(split("a,,b,", ","), (std::vector<std::string>{"a", "b"}));
  // The whole multi-character delimiter is matched, so the single colon in "b:c" stays inside the
  // piece.
  EXPECT_EQ(split("a::b:c", "::"), (std::vector<std::string>{"a", "b:c"}));
  EXPECT_EQ(split("", ","), std::vector<std::string>{});
  EXPECT_EQ(split("abc", ","), std::vector<std::string>{"abc"});
}

TEST(NameListMaps, EqualityAndCommonEntriesIgnoreKeysAndOrder) {
  std::map<int, std::vector<std::string>> m1{{1, {"b", "a"}}, {2, {"c"}}};
  std::map<int, std::vector<std::string>> m2{{7, {"c"}}, {9, {"a", "b"}}};
  std::map<int, std::vector<std::string>> m3{{1, {"a", "a"}}, {2, {"c"}}};
  // The comparison covers the lists only: keys are ignored and each list is compared as sorted, so
  // {"b","a"} equals {"a","b"}. {"a","a"} does not match it.
  EXPECT_TRUE(mapStringEquals(m1, m2));
  EXPECT_FALSE(mapStringEquals(m1, m3));

  std::vector<std::string> common;
  // The count is of lists that match, and their names are collected sorted into common. For m1 and
  // m2 that is 2 lists holding a, b and c.
  EXPECT_EQ(countCommonElementsMapString(m1, m3, &common), 1u);
  EXPECT_EQ(common, std::vector<std::string>{"c"});
  common.clear();
  EXPECT_EQ(countCommonElementsMapString(m1, m2, &common), 2u);
  EXPECT_EQ(common, (std::vector<std::string>{"a", "b", "c"}));
  // A null output pointer is accepted, and the count is still returned.
  EXPECT_EQ(countCommonElementsMapString(m1, m2, nullptr), 2u);
}

TEST(Fexists, TellsReadableFilesFromMissingOnes) {
  // /proc/self/status exists and is readable on Linux.
  EXPECT_TRUE(fexists("/proc/self/status"));
  EXPECT_FALSE(fexists("/nonexistent/tarnvel/file"));
}

}  // namespace

namespace {

class BinaryMatrix : public testing::Test {
 protected:
  // Each call overwrites the same matrix.txt in the fixture's temporary directory and returns its
  // path.
  std::string write(const std::string& content) { return dir_.write("matrix.txt", content); }
  tarnvel_test::TempDir dir_;
};

TEST_F(BinaryMatrix, ReadsColumnsPerHeaderLabelAndAppendsRowLabels) {
  std::vector<std::string> rows{"kept"};
  const CharacterData data =
      importBinaryMatrixData(write("t1  t2\nc1\t0\t\t1\n\nc2\t1\t1\n"), rows);
  EXPECT_EQ(data, (CharacterData{{"t1", "01"}, {"t2", "11"}}));
  // Row labels are appended after what the vector already held.
  EXPECT_EQ(rows, (std::vector<std::string>{"kept", "c1", "c2"}));

  std::vector<std::string> none;
  // A missing file yields empty data and leaves the row list untouched.
  EXPECT_TRUE(importBinaryMatrixData((dir_.path() / "missing").string(), none).empty());
  EXPECT_TRUE(none.empty());
  // A row with more values than header labels ends the run.
  EXPECT_THROW(importBinaryMatrixData(write("t1\nc1\t0\t1\n"), none), tarnvel::RunFailure);
}

TEST_F(BinaryMatrix, ColumnAtAPositionAndItsBounds) {
  const CharacterData data{{"a", "0110"}, {"b", "1010"}};
  // Position 2 of "0110" and of "1010" is '1' in both.
  EXPECT_EQ(getCharacterFromData(data, 2), (CharacterData{{"a", "1"}, {"b", "1"}}));
  EXPECT_THROW(getCharacterFromData(data, 4), tarnvel::RunFailure);
  EXPECT_THROW(getCharacterFromData(data, -1), tarnvel::RunFailure);
  // Labels whose strings differ in length are refused when one is too short for the position.
  EXPECT_THROW(getCharacterFromData({{"a", "01"}, {"b", "0"}}, 1), tarnvel::RunFailure);
}

TEST_F(BinaryMatrix, BootstrapDrawsTheSameColumnsForEveryLabel) {
  bpp::RandomTools::setSeed(12345);
  // Each column is distinct and tells its own position, so the replicate shows
  // which positions were drawn; every label must show the same ones.
  const CharacterData data{{"a", "0123456789"}, {"b", "abcdefghij"}};
  const CharacterData replicate = getBootstrappedDataset(data);
  ASSERT_EQ(replicate.at("a").size(), 10u);
  for (size_t i = 0; i < 10; ++i)
    EXPECT_EQ(replicate.at("b")[i], 'a' + (replicate.at("a")[i] - '0'));
  bpp::RandomTools::setSeed(12345);
  EXPECT_EQ(getBootstrappedDataset(data), replicate) << "a fixed seed gives the same replicate";

  const CharacterData single{{"a", "1"}, {"b", "0"}};
  // With one column, every draw is that column, so the replicate equals the input.
  EXPECT_EQ(getBootstrappedDataset(single), single);
  const CharacterData site = getBootstrappedSite(data);
  ASSERT_EQ(site.at("a").size(), 1u);
  EXPECT_EQ(site.at("b")[0], 'a' + (site.at("a")[0] - '0'));
  // Empty data gives an empty replicate and an empty site.
  EXPECT_TRUE(getBootstrappedDataset({}).empty());
  EXPECT_TRUE(getBootstrappedSite({}).empty());
}

}  // namespace
