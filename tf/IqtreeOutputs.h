#ifndef TARNVEL_TF_IQTREEOUTPUTS_H
#define TARNVEL_TF_IQTREEOUTPUTS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

// Readers of the files that IQ-TREE 2.0.7 writes under its prefix, each from
// the file's text. Every reader throws TfFailure when the text lacks what it
// reads; none touches the file system.

namespace tf {

// The sequence names that IQ-TREE changed (it turns every character other
// than letters, digits and _-.|/ into _), from the block of its log that
// begins "WARNING: Some sequence names are changed as follows:", one
// "<old> -> <new>" line each: the pairs (new name, old name) in log order;
// none when no name was changed.
std::vector<std::pair<std::string, std::string>> readChangedNames(const std::string& logText);

// The first line holding "ERROR" in a log, without its line end; empty when
// there is none.
std::string firstErrorLine(const std::string& logText);

// The log-likelihood of the tree in a .iqtree report, as IQ-TREE wrote it,
// from the line "Log-likelihood of the tree: <value> (s.e. <value>)".
std::string readTreeLogLikelihood(const std::string& reportText);

// One row of the table of a topology test in a .iqtree report.
struct TestTableRow {
  std::string logLikelihood;             // as IQ-TREE wrote it
  std::map<std::string, double> values;  // column name (bp-RELL, p-KH, c-ELW...) -> value
};

// The rows of the table headed "Tree logL deltaL <column>..." in a .iqtree
// report, tree 1 first: each row holds its number, the log-likelihood, its
// difference to the best, then a value followed by "+" or "-" per column.
std::vector<TestTableRow> readTestTable(const std::string& reportText);

// The Newick texts of a .trees file, one tree per line, each line without
// the "[ tree k lh=... ]" comment that begins it.
std::vector<std::string> readEvaluatedTrees(const std::string& treesText);

}  // namespace tf

#endif
