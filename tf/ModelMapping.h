#ifndef TARNVEL_TF_MODELMAPPING_H
#define TARNVEL_TF_MODELMAPPING_H

#include <string>
#include <vector>

// The substitution models a control script can name, and the IQ-TREE model
// and sequence type that answer each.

namespace tf {

enum class SequenceType { Protein, Dna };

// A model text of a control script, as read:
//   protein: <matrix>[,Empirical]:G[Optimum]:<k>  or  ...:GI[Optimum]:<k>
//   DNA:     GTR[Optimum,Empirical]:G[Optimum]:<k> or  ...:GI[Optimum]:<k>
// "Empirical" frequencies are counted from the alignment, "G" is a gamma
// distribution of rates with k categories and an optimised shape, "GI" adds a
// proportion of invariable sites.
struct ModelText {
  SequenceType type = SequenceType::Protein;
  std::string matrix;  // the protein matrix as the script spells it, or "GTR"
  bool invariantSites = false;
  int rateCategories = 0;
};

// The protein matrices tf accepts, as a script spells them, in table order.
std::vector<std::string> knownProteinMatrices();

// The IQ-TREE name of a protein matrix spelt as in a script; empty when tf
// does not know the matrix.
std::string iqtreeProteinMatrix(const std::string& scriptName);

// The IQ-TREE model that answers a model text: LG[,Empirical]:G[Optimum]:8 ->
// "LG+F+G8", WAG[,Empirical]:GI[Optimum]:8 -> "WAG+F+I+G8",
// GTR[Optimum,Empirical]:GI[Optimum]:8 -> "GTR+F+I+G8". Throws TfFailure for
// a protein matrix it does not know.
std::string iqtreeModel(const ModelText& model);

// IQ-TREE's sequence type: "AA" or "DNA".
std::string iqtreeSequenceType(SequenceType type);

// The model text as a script writes it.
std::string scriptModelText(const ModelText& model);

}  // namespace tf

#endif
