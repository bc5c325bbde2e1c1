/*
 * Parses the text of IQ-TREE's log, .iqtree report and .trees file into names, numbers and tree
 * texts. Each reader first splits its text with lines, which drops a trailing carriage return, and
 * most then split a line into whitespace-separated words. readNumber accepts a word only when
 * strtod consumes all of it. The readers share no state and can be called in any order.
 */
#include "tf/IqtreeOutputs.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tf/TfFailure.h"

namespace tf {

namespace {

// Splits on '\n' and strips one trailing '\r', so Windows line ends read the same; a final line
// without a line end is kept, and text ending in '\n' adds no empty last line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    all.push_back(line);
  }
  return all;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> all;
  std::istringstream in(line);
  std::string word;
  while (in >> word)
    all.push_back(word);
  return all;
}

// The whole word as a number; false when any of it is not part of one.
bool readNumber(const std::string& word, double& value) {
  if (word.empty())
    return false;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  // Fails when strtod stops early: "1.5x" stops at 'x' and "+" reads nothing, so end falls short
  // of the word's end.
  return end == word.c_str() + word.size();
}

TestTableRow readTableRow(const std::vector<std::string>& columns, const std::string& line,
                          size_t expectedNumber) {
  const std::vector<std::string> cells = words(line);
  // A header "Tree logL deltaL bp-RELL p-KH" gives two columns, so each row must have 3 + 2*2 = 7
  // words: its number, logL, deltaL, then a value and its sign per column. The row's number must
  // also equal its position.
  if (cells.size() != 3 + 2 * columns.size() || cells[0] != std::to_string(expectedNumber))
    throw TfFailure("unexpected row in IQ-TREE's table of tree " + std::to_string(expectedNumber) +
                    ": " + line);
  TestTableRow row;
  row.logLikelihood = cells[1];
  // Column i's value is word 3 + 2i and its sign is word 4 + 2i; the deltaL at word 2 is checked
  // only by the count and is not kept.
  for (size_t i = 0; i < columns.size(); ++i) {
    double value = 0.0;
    const std::string& sign = cells[4 + 2 * i];
    if (!readNumber(cells[3 + 2 * i], value) || (sign != "+" && sign != "-"))
      throw TfFailure("unexpected " + columns[i] + " value in IQ-TREE's table of tree " +
                      std::to_string(expectedNumber) + ": " + line);
    row.values[columns[i]] = value;
  }
  return row;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> readChangedNames(const std::string& logText) {
  static const std::string MARKER = "WARNING: Some sequence names are changed as follows:";
  static const std::string ARROW = " -> ";
  std::vector<std::pair<std::string, std::string>> changed;
  const std::vector<std::string> all = lines(logText);
  size_t i = 0;
  // Without the marker, i ends at the size and the loop below starts past it, so no pairs are
  // returned.
  while (i < all.size() && all[i] != MARKER)
    ++i;
  for (++i; i < all.size(); ++i) {
    // The last " -> " splits the line, so an old name may itself hold the arrow. The block ends at
    // the first line without an arrow or beginning with one.
    const size_t arrow = all[i].rfind(ARROW);
    if (arrow == std::string::npos || arrow == 0)
      break;
    changed.emplace_back(all[i].substr(arrow + ARROW.size()), all[i].substr(0, arrow));
  }
  return changed;
}

std::string firstErrorLine(const std::string& logText) {
  for (const std::string& line : lines(logText))
    if (line.find("ERROR") != std::string::npos)
      return line;
  return "";
}

std::string readTreeLogLikelihood(const std::string& reportText) {
  static const std::string MARKER = "Log-likelihood of the tree:";
  for (const std::string& line : lines(reportText)) {
    // Only lines that start with the marker count; a marker line whose first word is not a number
    // is passed over, and the search goes on.
    if (line.compare(0, MARKER.size(), MARKER) != 0)
      continue;
    const std::vector<std::string> cells = words(line.substr(MARKER.size()));
    double value = 0.0;
    if (!cells.empty() && readNumber(cells[0], value))
      return cells[0];
  }
  throw TfFailure("IQ-TREE's report gives no log-likelihood of the tree");
}

std::vector<TestTableRow> readTestTable(const std::string& reportText) {
  const std::vector<std::string> all = lines(reportText);
  // The first line whose words begin "Tree logL deltaL" and have at least one column after them
  // heads the table. The bound i + 1 < size leaves room for its dash line.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    const std::vector<std::string> header = words(all[i]);
    if (header.size() < 4 || header[0] != "Tree" || header[1] != "logL" || header[2] != "deltaL")
      continue;
    if (all[i + 1].empty() || all[i + 1].find_first_not_of('-') != std::string::npos)
      throw TfFailure("IQ-TREE's table of topology tests has no line of dashes under its header");
    const std::vector<std::string> columns(header.begin() + 3, header.end());
    std::vector<TestTableRow> rows;
    // The header is followed by a line of dashes, then one row per tree up to
    // an empty line.
    for (size_t j = i + 2; j < all.size() && !words(all[j]).empty(); ++j)
      rows.push_back(readTableRow(columns, all[j], rows.size() + 1));
    // Rows end at the first blank or whitespace-only line, or at the end of the text; a table with
    // no rows gives an empty vector.
    return rows;
  }
  throw TfFailure("IQ-TREE's report holds no table of topology tests");
}

std::vector<std::string> readEvaluatedTrees(const std::string& treesText) {
  std::vector<std::string> trees;
  for (const std::string& line : lines(treesText)) {
    if (words(line).empty())
      continue;
    size_t start = 0;
    // Only a '[' in the first column starts a comment, which runs to the first ']'. Everything
    // after it, leading spaces included, is kept as the tree text.
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos)
        throw TfFailure("unexpected line in IQ-TREE's trees: " + line);
      start = close + 1;
    }
    trees.push_back(line.substr(start));
  }
  return trees;
}

}  // namespace tf
