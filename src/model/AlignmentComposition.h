#ifndef TARNVEL_MODEL_ALIGNMENTCOMPOSITION_H
#define TARNVEL_MODEL_ALIGNMENTCOMPOSITION_H

#include <cstddef>
#include <string>
#include <vector>

namespace tarnvel {

// How many characters of an alignment are nucleotide codes, to catch a
// nucleotide alignment declared as protein (A, C, G, T are amino acids too,
// so the protein reader accepts it and the run models it as protein).
struct CharacterCounts {
  std::size_t residues = 0;     // characters other than the gap and unknown marks - . ?
  std::size_t nucleotides = 0;  // residues among A C G T U N, either case
};

// O(total length).
CharacterCounts countCharacters(const std::vector<std::string>& sequences);

// At least 90% of the residues (and at least one) are nucleotide codes.
bool looksLikeNucleotides(const CharacterCounts& counts);

// The one-line warning for a protein alignment that looks like nucleotides
// (no line end).
std::string nucleotideWarning(const std::string& path, const CharacterCounts& counts);

}  // namespace tarnvel

#endif
