/*
 * Free helpers that keep no state: time formatting, small vector and list arithmetic, set-like
 * comparisons of species name lists, string splitting, and binary character matrices read from a
 * file and resampled column by column. On the matrix path, importBinaryMatrixData builds one
 * string per column label and getCharacterFromData takes one position across all labels. The two
 * bootstrap functions draw positions from Bio++'s default generator and gather those columns. The
 * name-list comparisons either sort copies or sort their arguments, as each one states.
 */
#include "model/MiscUtilities.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include <Bpp/Exceptions.h>
#include <Bpp/Numeric/Random/RandomTools.h>

#include "model/RunFailure.h"

namespace {

// Same names with the same multiplicities, compared on sorted copies.
bool haveSameNames(std::vector<std::string> a, std::vector<std::string> b) {
  // The arguments are taken by value, so sorting here leaves the callers' lists in their own
  // order.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// The keys are dropped: only the name lists, in key order, go on to be compared.
std::vector<std::vector<std::string>> valueLists(const std::map<int, std::vector<std::string>>& m) {
  std::vector<std::vector<std::string>> lists;
  lists.reserve(m.size());
  for (const auto& entry : m)
    lists.push_back(entry.second);
  return lists;
}

// The first label in map order, the smallest string, sets the length; a shorter label makes
// getCharacterFromData throw later.
size_t firstLabelLength(const CharacterData& data) {
  return data.empty() ? 0 : data.begin()->second.size();
}

size_t drawPosition(size_t length) {
  return bpp::RandomTools::giveIntRandomNumberBetweenZeroAndEntry<size_t>(
      length, *bpp::RandomTools::DEFAULT_GENERATOR);
}

}  // namespace

bool fexists(const std::string& path) {
  std::ifstream in(path.c_str());
  return in.good();
}

std::string displayTime(double seconds) {
  const int days = static_cast<int>(seconds / 86400);
  double rest = seconds - days * 86400.0;
  const int hours = static_cast<int>(rest / 3600);
  rest -= hours * 3600.0;
  const int minutes = static_cast<int>(rest / 60);
  const int secs = static_cast<int>(rest - minutes * 60.0);
  return std::to_string(days) + "d, " + std::to_string(hours) + "h, " + std::to_string(minutes) +
         "m, " + std::to_string(secs) + "s";
}

void displayTime(const std::string& message, double seconds) {
  // Each total is floored, and each field is its total less the next larger total: 3725.5 s gives
  // totals of 62 minutes and 1 hour, then 0d, 1h, 2m and 5.5s.
  const double totalMinutes = std::floor(seconds / 60);
  const double totalHours = std::floor(totalMinutes / 60);
  const double days = std::floor(totalHours / 24);
  const double hours = totalHours - 24 * days;
  const double minutes = totalMinutes - 60 * totalHours;
  const double secs = seconds - 60 * totalMinutes;
  std::cout << message << " " << days << "d, " << hours << "h, " << minutes << "m, " << secs
            << "s." << std::endl;
}

std::vector<double> vector_remove_first(const std::vector<double>& values, const double& x) {
  std::vector<double> result(values);
  const auto first = std::find(result.begin(), result.end(), x);
  if (first != result.end())
    result.erase(first);
  return result;
}

std::list<double> list_remove_first(const std::list<double>& values, const double& x) {
  std::list<double> result(values);
  const auto first = std::find(result.begin(), result.end(), x);
  if (first != result.end())
    result.erase(first);
  return result;
}

void list_print(const std::list<double>& values) {
  for (double v : values)
    std::cout << v << " ";
  std::cout << std::endl;
}

double sumpow5(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values)
    sum += v * v * v * v * v;
  return sum;
}

std::vector<double> divvec(const std::vector<double>& values, double d) {
  std::vector<double> result;
  result.reserve(values.size());
  for (double v : values)
    result.push_back(v / d);
  return result;
}

double sumexp(const std::vector<double>& values) {
  if (values.empty())
    throw bpp::Exception("VectorTools::max: input vector is empty.");
  // Subtracting the largest element keeps every exp(v - m) at most 1, the largest term being
  // exactly 1.
  const double m = *std::max_element(values.begin(), values.end());
  double sum = 0.0;
  for (double v : values)
    sum += std::exp(v - m);
  return std::exp(m) * sum;
}

bool containsAll(std::vector<std::string>& a, std::vector<std::string>& b) {
  // Returning before the sorts leaves both vectors untouched. A name repeated in `b` needs only
  // one copy in `a`, so {x, y} contains {x, x}.
  if (a.size() < b.size())
    return false;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  for (const std::string& name : b)
    if (!std::binary_search(a.begin(), a.end(), name))
      return false;
  return true;
}

std::string joinedText(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : " ") + names[i];
  return text;
}

std::string joinedText(const std::vector<double>& values) {
  std::ostringstream text;
  for (size_t i = 0; i < values.size(); ++i)
    text << (i == 0 ? "" : " ") << values[i];
  return text.str();
}

std::string getTagCurRefRoots(std::vector<unsigned int> roots) {
  std::string tag;
  for (unsigned int root : roots)
    tag += std::to_string(root) + "_";
  return tag;
}

bool isUnique(const std::vector<std::string>& names, bool verbose) {
  if (names.empty())
    return true;
  std::vector<std::string> sorted(names);
  // Sorting brings equal names next to each other; a name with three copies is reported twice,
  // once per extra copy.
  std::sort(sorted.begin(), sorted.end());
  bool unique = true;
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i] != sorted[i - 1])
      continue;
    unique = false;
    // Without `verbose`, the first duplicate settles the answer.
    if (!verbose)
      return false;
    std::cout << "\t\"" << sorted[i] << "\" extra copy found." << std::endl;
  }
  if (verbose && unique)
    std::cout << "\tNo duplicate found." << std::endl;
  return unique;
}

std::vector<std::string> split(std::string text, std::string delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t found = text.find(delimiter); found != std::string::npos;
       found = text.find(delimiter, start)) {
    // Adjacent delimiters, and a delimiter at the start or end, give no piece: split("a,,b,", ",")
    // gives {"a", "b"}.
    if (found > start)
      pieces.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
  if (start < text.size())
    pieces.push_back(text.substr(start));
  return pieces;
}

bool mapStringEquals(std::map<int, std::vector<std::string>>& m1,
                     std::map<int, std::vector<std::string>>& m2) {
  std::vector<std::vector<std::string>> lists1 = valueLists(m1);
  std::vector<std::vector<std::string>> lists2 = valueLists(m2);
  if (lists1.size() != lists2.size())
    return false;
  // The lists are sorted by their stored name order, then each pair at the same place is compared
  // as a multiset.
  std::sort(lists1.begin(), lists1.end());
  std::sort(lists2.begin(), lists2.end());
  for (size_t i = 0; i < lists1.size(); ++i)
    if (!haveSameNames(lists1[i], lists2[i]))
      return false;
  return true;
}

unsigned int countCommonElementsMapString(std::map<int, std::vector<std::string>>& m1,
                                          std::map<int, std::vector<std::string>>& m2,
                                          std::vector<std::string>* out) {
  unsigned int matches = 0;
  for (const auto& entry1 : m1) {
    for (const auto& entry2 : m2) {
      if (!haveSameNames(entry1.second, entry2.second))
        continue;
      ++matches;
      if (out != nullptr) {
        std::vector<std::string> sorted(entry1.second);
        std::sort(sorted.begin(), sorted.end());
        out->insert(out->end(), sorted.begin(), sorted.end());
      }
      // Each entry of `m1` counts once at most, at its first match, while one entry of `m2` can
      // match several entries of `m1`.
      break;
    }
  }
  return matches;
}

CharacterData importBinaryMatrixData(const std::string& path, std::vector<std::string>& rowLabels) {
  CharacterData data;
  std::ifstream in(path.c_str());
  std::string line;
  if (!std::getline(in, line))
    return data;
  const std::vector<std::string> labels = split(line, " ");
  // Each header label gets an entry, even one that no row fills.
  for (const std::string& label : labels)
    data[label];
  while (std::getline(in, line)) {
    // split drops empty pieces, so an empty cell between two tabs shifts the later cells to
    // earlier labels; a row with fewer cells leaves the last labels shorter.
    const std::vector<std::string> pieces = split(line, "\t");
    if (pieces.empty())
      continue;
    // pieces holds at least the row label here, so the subtraction cannot wrap.
    if (pieces.size() - 1 > labels.size())
      throw tarnvel::RunFailure("Error: the row \"" + pieces[0] + "\" of the matrix file \"" +
                                path + "\" has more cells than the header has labels.");
    rowLabels.push_back(pieces[0]);
    for (size_t k = 1; k < pieces.size(); ++k)
      data[labels[k - 1]] += pieces[k];
  }
  return data;
}

CharacterData getCharacterFromData(const CharacterData& data, int position) {
  CharacterData column;
  for (const auto& entry : data) {
    // The check runs per label in map order, so the message names the first label that is too
    // short.
    if (position < 0 || static_cast<size_t>(position) >= entry.second.size())
      throw tarnvel::RunFailure("Error: position " + std::to_string(position) +
                                " is past the end of the characters of \"" + entry.first +
                                "\" (" + std::to_string(entry.second.size()) + " characters).");
    column[entry.first] = std::string(1, entry.second[position]);
  }
  return column;
}

CharacterData getBootstrappedDataset(const CharacterData& data) {
  const size_t length = firstLabelLength(data);
  CharacterData replicate;
  for (const auto& entry : data)
    replicate[entry.first].reserve(length);
  for (size_t i = 0; i < length; ++i) {
    // One drawn position gives a whole column, so every label gets the same resampled positions;
    // when the length is 0 the loop never runs and each label keeps an empty string.
    const CharacterData column = getCharacterFromData(data, static_cast<int>(drawPosition(length)));
    for (const auto& entry : column)
      replicate[entry.first] += entry.second;
  }
  return replicate;
}

CharacterData getBootstrappedSite(const CharacterData& data) {
  const size_t length = firstLabelLength(data);
  // A first label with no characters, or no labels at all, gives an empty map instead of a draw.
  if (length == 0)
    return CharacterData();
  return getCharacterFromData(data, static_cast<int>(drawPosition(length)));
}
