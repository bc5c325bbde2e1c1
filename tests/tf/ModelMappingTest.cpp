// The model texts of control scripts and the IQ-TREE models and sequence
// types that answer them.
#include <gtest/gtest.h>

#include "tf/ModelMapping.h"
#include "tf/TfFailure.h"

namespace {

using tf::ModelText;
using tf::SequenceType;

TEST(ModelMapping, EachModelTextHasItsIqtreeModel) {
  // Each case ties a model to its script text, its IQ-TREE model string and its -st word.
  struct Case {
    ModelText model;
    std::string scriptText;
    std::string iqtree;
    std::string sequenceType;
  };
  // DNA script texts carry Optimum inside the matrix brackets where protein texts leave it empty.
  // Every IQ-TREE model gets +F, and the gamma count passes through unchanged, as 1 and 100 show.
  const std::vector<Case> cases = {
      {{SequenceType::Protein, "LG", false, 8}, "LG[,Empirical]:G[Optimum]:8", "LG+F+G8", "AA"},
      {{SequenceType::Protein, "WAG", true, 8},
       "WAG[,Empirical]:GI[Optimum]:8",
       "WAG+F+I+G8",
       "AA"},
      {{SequenceType::Dna, "GTR", true, 8},
       "GTR[Optimum,Empirical]:GI[Optimum]:8",
       "GTR+F+I+G8",
       "DNA"},
      {{SequenceType::Dna, "GTR", false, 4},
       "GTR[Optimum,Empirical]:G[Optimum]:4",
       "GTR+F+G4",
       "DNA"},
      {{SequenceType::Protein, "mtMam", false, 1},
       "mtMam[,Empirical]:G[Optimum]:1",
       "mtMAM+F+G1",
       "AA"},
      {{SequenceType::Protein, "mtArt", true, 100},
       "mtArt[,Empirical]:GI[Optimum]:100",
       "mtART+F+I+G100",
       "AA"},
  };
  // mtMam and mtArt become mtMAM and mtART, so matrix names go through a table rather than being
  // copied.
  for (const Case& c : cases) {
    EXPECT_EQ(tf::scriptModelText(c.model), c.scriptText);
    EXPECT_EQ(tf::iqtreeModel(c.model), c.iqtree) << c.scriptText;
    EXPECT_EQ(tf::iqtreeSequenceType(c.model.type), c.sequenceType) << c.scriptText;
  }
}

TEST(ModelMapping, ProteinMatrixTable) {
  // The list is compared in order, and each name must map to a non-empty IQ-TREE matrix.
  const std::vector<std::string> expected = {"LG",       "WAG",   "JTT",   "Dayhoff", "mtREV",
                                             "mtMam",    "mtArt", "cpREV", "rtREV",   "VT",
                                             "Blosum62", "PMB",   "HIVb",  "HIVw",    "FLU"};
  EXPECT_EQ(tf::knownProteinMatrices(), expected);
  for (const std::string& name : expected)
    EXPECT_FALSE(tf::iqtreeProteinMatrix(name).empty()) << name;
  EXPECT_EQ(tf::iqtreeProteinMatrix("Dayhoff"), "Dayhoff");
  EXPECT_EQ(tf::iqtreeProteinMatrix("mtMam"), "mtMAM");
  // Matrices are spelt exactly; nothing is guessed.
  EXPECT_EQ(tf::iqtreeProteinMatrix("lg"), "");
  // A DNA model name is not in the protein table, so it maps to an empty string.
  EXPECT_EQ(tf::iqtreeProteinMatrix("GTR"), "");
  EXPECT_EQ(tf::iqtreeProteinMatrix(""), "");
  // "JTT+F" is not a table entry, so building a model from it throws instead of passing the suffix
  // to IQ-TREE.
  EXPECT_THROW(tf::iqtreeModel({SequenceType::Protein, "JTT+F", false, 8}), tf::TfFailure);
}

}  // namespace
