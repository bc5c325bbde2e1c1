/*
 * Translates a control script's model into IQ-TREE's model string and sequence type, and back into
 * the script's own spelling. Protein matrices go through one fixed table searched in order; DNA
 * models always map to GTR.
 */
#include "tf/ModelMapping.h"

#include <utility>

#include "tf/TfFailure.h"

namespace tf {

namespace {

// Script spelling -> IQ-TREE spelling, for the empirical protein matrices that
// both know.
const std::vector<std::pair<std::string, std::string>>& proteinMatrixTable() {
  // Only mtMam and mtArt are spelt differently on the two sides; lookups are exact, so case must
  // match.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"LG", "LG"},       {"WAG", "WAG"},     {"JTT", "JTT"},           {"Dayhoff", "Dayhoff"},
      {"mtREV", "mtREV"}, {"mtMam", "mtMAM"}, {"mtArt", "mtART"},       {"cpREV", "cpREV"},
      {"rtREV", "rtREV"}, {"VT", "VT"},       {"Blosum62", "Blosum62"}, {"PMB", "PMB"},
      {"HIVb", "HIVb"},   {"HIVw", "HIVw"},   {"FLU", "FLU"},
  };
  return table;
}

}  // namespace

std::vector<std::string> knownProteinMatrices() {
  std::vector<std::string> names;
  for (const auto& entry : proteinMatrixTable())
    names.push_back(entry.first);
  return names;
}

std::string iqtreeProteinMatrix(const std::string& scriptName) {
  for (const auto& entry : proteinMatrixTable())
    if (entry.first == scriptName)
      return entry.second;
  // The empty string is the not-found result that iqtreeModel checks for.
  return "";
}

std::string iqtreeModel(const ModelText& model) {
  // A DNA model ignores model.matrix and is always GTR.
  std::string matrix = "GTR";
  if (model.type == SequenceType::Protein) {
    matrix = iqtreeProteinMatrix(model.matrix);
    if (matrix.empty())
      throw TfFailure("unknown protein model " + model.matrix);
  }
  // For example, protein JTT with no invariant sites and 4 categories gives "JTT+F+G4";
  // rateCategories is written as given.
  return matrix + "+F" + (model.invariantSites ? "+I" : "") + "+G" +
         std::to_string(model.rateCategories);
}

std::string iqtreeSequenceType(SequenceType type) {
  return type == SequenceType::Protein ? "AA" : "DNA";
}

std::string scriptModelText(const ModelText& model) {
  // DNA with invariant sites and 8 categories gives "GTR[Optimum,Empirical]:GI[Optimum]:8"; a
  // protein matrix is written as the script spelt it.
  const std::string matrix = model.type == SequenceType::Protein ? model.matrix + "[,Empirical]"
                                                                 : "GTR[Optimum,Empirical]";
  return matrix + ":G" + (model.invariantSites ? "I" : "") +
         "[Optimum]:" + std::to_string(model.rateCategories);
}

}  // namespace tf
