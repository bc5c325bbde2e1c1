#ifndef TARNVEL_MODEL_MISCUTILITIES_H
#define TARNVEL_MODEL_MISCUTILITIES_H

#include <list>
#include <map>
#include <string>
#include <vector>

// Small free functions shared across the program: file test, elapsed time as
// text, duplicate names, the score arithmetic of the candidate orders,
// containment of species groups and the tag of a root list. None keeps state.

// True when `path` can be opened for reading. Nothing is read.
bool fexists(const std::string& path);

// A duration as "<d>d, <h>h, <m>m, <s>s" with every field truncated toward
// zero (the fraction of a second is dropped). No line end.
std::string displayTime(double seconds);

// Prints `message`, " ", then the duration as days, hours, minutes and seconds
// (the fraction of a second kept), "s." and a line end on standard output.
// The numbers use the stream's default floating-point format.
void displayTime(const std::string& message, double seconds);

// A copy of `values` without its first element equal to `x` (exact equality).
std::vector<double> vector_remove_first(const std::vector<double>& values, const double& x);
std::list<double> list_remove_first(const std::list<double>& values, const double& x);

// Each element followed by a blank, then a line end, on standard output.
void list_print(const std::list<double>& values);

// Sum of the fifth powers, in index order; 0 for an empty vector.
double sumpow5(const std::vector<double>& values);

// Each element divided by `d`; `d` is not tested.
std::vector<double> divvec(const std::vector<double>& values, double d);

// log-sum-exp style: e^m * sum(e^(v - m)) with m the largest element.
// Throws bpp::Exception on an empty vector.
double sumexp(const std::vector<double>& values);

// Whether every name of `b` occurs in `a`. False when `a` holds fewer elements
// than `b` (neither vector touched); otherwise both vectors come back sorted.
bool containsAll(std::vector<std::string>& a, std::vector<std::string>& b);

// The names (or the values, in the stream's default format) separated by
// single blanks.
std::string joinedText(const std::vector<std::string>& names);
std::string joinedText(const std::vector<double>& values);

// The root numbers in list order, each followed by "_".
std::string getTagCurRefRoots(std::vector<unsigned int> roots);

// True when no name occurs twice. With `verbose`, prints one line per extra
// copy (sorted order) or a "No duplicate found." line. `names` is not changed.
bool isUnique(const std::vector<std::string>& names, bool verbose);

// The non-empty pieces of `text` between occurrences of `delimiter` (not empty).
std::vector<std::string> split(std::string text, std::string delimiter);

// Whether the two maps hold the same collection of name lists, each compared
// as a multiset of names, whatever the keys.
bool mapStringEquals(std::map<int, std::vector<std::string>>& m1,
                     std::map<int, std::vector<std::string>>& m2);

// The number of entries of `m1` whose names (as a multiset) equal those of an
// entry of `m2`; each matched list is appended, sorted, to `*out` when given.
unsigned int countCommonElementsMapString(std::map<int, std::vector<std::string>>& m1,
                                          std::map<int, std::vector<std::string>>& m2,
                                          std::vector<std::string>* out);

// Binary character matrices: one string of states per column label, the
// characters at position p of all the strings forming one column.
using CharacterData = std::map<std::string, std::string>;

// Reads a matrix file: a header of column labels separated by blanks, then one
// line per row, the row label and its cells separated by tabs. Each label gets
// the concatenation of its column's cells in row order; the row labels are
// appended to `rowLabels`. A file that cannot be opened reads as empty. Empty
// lines are skipped; a row with more cells than the header has labels ends the
// run with a message naming the row.
CharacterData importBinaryMatrixData(const std::string& path, std::vector<std::string>& rowLabels);

// For each label, the one-character string at `position` of its string. A
// position outside some label's string ends the run with a message naming it.
CharacterData getCharacterFromData(const CharacterData& data, int position);

// A bootstrap replicate: as many positions as the first label's string holds,
// drawn with replacement from Bio++'s default generator, the same positions
// for every label. Empty data gives empty data.
CharacterData getBootstrappedDataset(const CharacterData& data);

// One column drawn the same way: each label to its character there.
CharacterData getBootstrappedSite(const CharacterData& data);

#endif
