// Readers of IQ-TREE's files, on texts as IQ-TREE 2.0.7 writes them.
#include <gtest/gtest.h>

#include "tf/IqtreeOutputs.h"
#include "tf/TfFailure.h"

namespace {

// The rename block runs from the warning line to the first blank line. Exactly three pairs are
// expected, so the table after it, which mentions a_1 again, is not read as a rename.
const std::string LOG_WITH_RENAMES =
    "Reading alignment file dna_names.phy ... Phylip format detected\n"
    "Alignment has 6 sequences with 200 columns, 61 distinct patterns\n"
    "WARNING: Some sequence names are changed as follows:\n"
    "a#1 -> a_1\n"
    "b'x -> b_x\n"
    "c@y -> c_y\n"
    "\n"
    "     Gap/Ambiguity  Composition  p-value\n"
    "   1  a_1    0.00%    passed     84.44%\n";

// Each "old -> new" line becomes a pair with the new name first, the same order renameLeaves takes
// in the split tests. A log without the warning, and an empty text, both give no pairs rather than
// a failure.
TEST(ReadChangedNames, PairsOfNewAndOldNamesInLogOrder) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a_1", "a#1"}, {"b_x", "b'x"}, {"c_y", "c@y"}};
  EXPECT_EQ(tf::readChangedNames(LOG_WITH_RENAMES), expected);
  EXPECT_TRUE(tf::readChangedNames("Alignment has 6 sequences\n\nthe end\n").empty());
  EXPECT_TRUE(tf::readChangedNames("").empty());
}

// Only the first line starting with "ERROR:" is returned, without its newline, so the later
// "ERROR: x" is ignored. A text with no such line gives an empty string, not a failure.
TEST(FirstErrorLine, TheLineWithoutItsEnd) {
  EXPECT_EQ(tf::firstErrorLine("Reading\nERROR: There must be at least 3 sequences\nERROR: x\n"),
            "ERROR: There must be at least 3 sequences");
  EXPECT_EQ(tf::firstErrorLine("all is well\n"), "");
}

// The value is the text after "Log-likelihood of the tree: " up to the space before the standard
// error. It is returned as a string, not parsed, so "-709.8058" keeps its digits exactly.
TEST(ReadTreeLogLikelihood, TheValueAsWritten) {
  EXPECT_EQ(tf::readTreeLogLikelihood("MAXIMUM LIKELIHOOD TREE\n\n"
                                      "Log-likelihood of the tree: -709.8058 (s.e. 34.6187)\n"
                                      "Unconstrained log-likelihood (without tree): -596.4552\n"),
            "-709.8058");
  // A line worded differently, here the consensus tree's, does not count, and with no matching
  // line the reader throws.
  EXPECT_THROW(tf::readTreeLogLikelihood("Log-likelihood of consensus tree: -709.8\n"),
               tf::TfFailure);
}

// One row per tree, each test column holding a value and then a + or - sign. The blank line after
// the rows ends the table, so the legend below it is not read.
const std::string TEST_TABLE =
    "USER TREES\n"
    "----------\n"
    "\n"
    "See x.trees for trees with branch lengths.\n"
    "\n"
    "Tree      logL    deltaL  bp-RELL    p-KH     p-SH    p-WKH    p-WSH       c-ELW       "
    "p-AU\n"
    "-------------------------------------------------------------------------------------------"
    "\n"
    "  1 -729.6113312       0       1 +      1 +      1 +      1 +      1 +         1 +        "
    "1 + \n"
    "  2 -791.0789494  61.468       0 - 0.0001 - 0.0001 - 0.0001 - 0.0001 -  4.11e-11 - "
    "4.06e-120 - \n"
    "\n"
    "deltaL  : logL difference from the maximal logl in the set.\n";

// Log-likelihoods stay text, while logL and deltaL are left out of the values map. That leaves the
// seven test columns keyed by their header names, with 0 and 4.06e-120 parsed as doubles.
TEST(ReadTestTable, EveryColumnOfEveryTreeByName) {
  const std::vector<tf::TestTableRow> rows = tf::readTestTable(TEST_TABLE);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].logLikelihood, "-729.6113312");
  EXPECT_EQ(rows[1].logLikelihood, "-791.0789494");
  const std::map<std::string, double> second = {
      {"bp-RELL", 0.0},  {"p-KH", 0.0001},    {"p-SH", 0.0001},   {"p-WKH", 0.0001},
      {"p-WSH", 0.0001}, {"c-ELW", 4.11e-11}, {"p-AU", 4.06e-120}};
  EXPECT_EQ(rows[1].values, second);
  // In this table every test column of the first tree is 1; a differing column is named in the
  // failure message.
  for (const auto& entry : rows[0].values)
    EXPECT_EQ(entry.second, 1.0) << entry.first;
  EXPECT_EQ(rows[0].values.size(), 7u);
}

// This header lacks p-WKH, p-WSH and p-AU, and values are matched to columns in header order. So
// the second tree's fourth test value, 0.3, lands under c-ELW, and a column the header lacks has
// no key at all rather than a zero.
TEST(ReadTestTable, ColumnsAreFoundByTheirHeader) {
  const std::vector<tf::TestTableRow> rows = tf::readTestTable(
      "Tree      logL    deltaL  bp-RELL    p-KH     p-SH       c-ELW\n"
      "-------------------------------------------------------\n"
      "  1 -10.5       0   0.75 +  0.8 +      1 +     0.7 + \n"
      "  2 -11.5       1   0.25 -  0.2 +    0.3 +     0.3 + \n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].values.at("c-ELW"), 0.3);
  EXPECT_EQ(rows[1].values.at("p-KH"), 0.2);
  EXPECT_EQ(rows[1].values.count("p-AU"), 0u);
}

TEST(ReadTestTable, RefusesWhatItCannotRead) {
  const std::string header = "Tree      logL    deltaL  bp-RELL    p-KH\n";
  const std::string dashes = "--------------------------\n";
  // A text without the header line is refused.
  EXPECT_THROW(tf::readTestTable("no table\n"), tf::TfFailure);
  // Rows directly under the header, with no dashed line between them, are refused.
  EXPECT_THROW(tf::readTestTable(header + "  1 -10.5 0 1 + 1 +\n"), tf::TfFailure);
  // A missing sign, a value that is not a number, rows out of order.
  EXPECT_THROW(tf::readTestTable(header + dashes + "  1 -10.5 0 1 + 1\n"), tf::TfFailure);
  EXPECT_THROW(tf::readTestTable(header + dashes + "  1 -10.5 0 1 + x +\n"), tf::TfFailure);
  EXPECT_THROW(tf::readTestTable(header + dashes + "  2 -10.5 0 1 + 1 +\n"), tf::TfFailure);
}

// Each line's bracketed comment, with its lh value, is cut off after the closing bracket, leaving
// the Newick text with its semicolon. The trailing empty line yields no tree.
TEST(ReadEvaluatedTrees, OneNewickPerLineWithoutTheComment) {
  const std::vector<std::string> trees = tf::readEvaluatedTrees(
      "[ tree 1 lh=-729.611 ](a:0.03,b:0.01,(c:0.04,d:0.02):0.25);\n"
      "[ tree 2 lh=-791.0789494331 ](a:0.03,c:0.33,(b:0.01,d:0.17):0.15);\n"
      "\n");
  const std::vector<std::string> expected = {"(a:0.03,b:0.01,(c:0.04,d:0.02):0.25);",
                                             "(a:0.03,c:0.33,(b:0.01,d:0.17):0.15);"};
  EXPECT_EQ(trees, expected);
  // A comment never closed by "]" fails the whole read instead of giving a partial tree.
  EXPECT_THROW(tf::readEvaluatedTrees("[ tree 1 (a,b,c);\n"), tf::TfFailure);
}

}  // namespace
