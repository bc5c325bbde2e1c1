#include "model/AlignmentComposition.h"

#include <gtest/gtest.h>

namespace {

using tarnvel::CharacterCounts;
using tarnvel::countCharacters;
using tarnvel::looksLikeNucleotides;

TEST(CountCharacters, GapsAndUnknownMarksAreNoResidues) {
  const CharacterCounts counts = countCharacters({"ACGT-", "acgtun", "..??", "MKLV", "NnXx"});
  EXPECT_EQ(counts.residues, 4u + 6u + 0u + 4u + 4u);
  EXPECT_EQ(counts.nucleotides, 4u + 6u + 0u + 0u + 2u);
  EXPECT_EQ(countCharacters({}).residues, 0u);
}

TEST(LooksLikeNucleotides, FromNinetyPercentOfTheResidues) {
  const struct {
    std::string sequence;
    bool nucleotides;
  } cases[] = {
      {"ACGTACGTAC", true},   // all
      {"ACGTACGTAM", true},   // 9 of 10
      {"ACGTACGTMM", false},  // 8 of 10
      {std::string(89, 'A') + std::string(11, 'L'), false},
      {std::string(90, 'A') + std::string(10, 'L'), true},
      {"MKVLAAGWTR", false},  // a protein
      {"----", false},        // no residue at all
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(looksLikeNucleotides(countCharacters({c.sequence})), c.nucleotides) << c.sequence;
}

TEST(NucleotideWarning, NamesTheShareTheFileAndTheParameter) {
  EXPECT_EQ(tarnvel::nucleotideWarning("aln.phy", countCharacters({std::string(19, 'A') + "L"})),
            "Warning: 95% of the characters of the alignment aln.phy are A, C, G, T, U or N, but "
            "sequence.type is protein: it is analysed as protein. If it holds nucleotides, set "
            "sequence.type=dna.");
}

}  // namespace
