#ifndef TARNVEL_MODEL_ALIGNMENTCOMPOSITION_H
#define TARNVEL_MODEL_ALIGNMENTCOMPOSITION_H

#include <cstddef>
#include <optional>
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

// The programs that read the alignment of a run with sequence.type=dna as a
// DNA alignment: RAxML (the gene tree; the branch lengths of a Fast run) and
// IQ-TREE, which tf runs with -st DNA (the topology tests of a Slow run). A
// character that such a program cannot read as DNA makes it fail after the
// run has written its first files: the run refuses it before.
enum class DnaReader { Raxml, Iqtree };

// Whether `reader` reads `character` in a DNA alignment, as found by running
// RAxML 8.2.12 (raxmlHPC) and IQ-TREE 2.0.7 (iqtree2 -st DNA) on alignments
// holding each printable ASCII character, in either case:
//   - both read the nucleotides A C G T and U (U read as T), the IUPAC
//     ambiguity codes R Y M K S W B D H V N, X, and the gap and unknown
//     marks - and ? (N, X, - and ? all read as an unknown state);
//   - RAxML reads O as well (as an unknown state) and refuses '.' ("Bad
//     base");
//   - IQ-TREE reads '.' and '~' as gaps and refuses O ("invalid character");
//   - both read a lower-case letter as its upper case, and refuse every
//     other character: the amino-acid letters E F I J L P Q Z, the digits,
//     '*' and the other signs.
// The byte 0 and the bytes above 0x7f are read by neither.
bool readsAsDna(DnaReader reader, char character);

// A character of an alignment, by its sequence (0-based, in file order) and
// its site (0-based).
struct CharacterPlace {
  std::size_t sequence = 0;
  std::size_t site = 0;
  char character = '\0';
};

// The first character, in file order (sequence by sequence, site by site),
// that `reader` cannot read as DNA; none when it reads every character.
// O(total length).
std::optional<CharacterPlace> firstCharacterNotReadAsDna(const std::vector<std::string>& sequences,
                                                         DnaReader reader);

// The refusal of a character that some of `readers` (the programs that read
// the alignment as DNA in this run, at least one) cannot read: names the
// alignment file `path`, the sequence, the site (1-based), the character (a
// printable ASCII character in quotes, any other byte in hexadecimal), the
// programs that cannot read it and the characters that all `readers` read as
// DNA; suggests sequence.type=protein. One line, no line end.
std::string nonDnaCharacterRefusal(const std::string& path, const std::string& sequenceName,
                                   const CharacterPlace& place,
                                   const std::vector<DnaReader>& readers);

}  // namespace tarnvel

#endif
