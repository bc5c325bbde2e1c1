#include "model/AlignmentComposition.h"

#include <cstring>

namespace tarnvel {

CharacterCounts countCharacters(const std::vector<std::string>& sequences) {
  CharacterCounts counts;
  for (const std::string& sequence : sequences) {
    for (const char c : sequence) {
      if (c == '-' || c == '.' || c == '?')
        continue;
      ++counts.residues;
      if (c != '\0' && std::strchr("ACGTUNacgtun", c) != nullptr)
        ++counts.nucleotides;
    }
  }
  return counts;
}

bool looksLikeNucleotides(const CharacterCounts& counts) {
  return counts.residues > 0 && counts.nucleotides * 10 >= counts.residues * 9;
}

std::string nucleotideWarning(const std::string& path, const CharacterCounts& counts) {
  const std::size_t percent = counts.nucleotides * 100 / counts.residues;
  return "Warning: " + std::to_string(percent) + "% of the characters of the alignment " + path +
         " are A, C, G, T, U or N, but sequence.type is protein: it is analysed as protein. "
         "If it holds nucleotides, set sequence.type=dna.";
}

}  // namespace tarnvel
