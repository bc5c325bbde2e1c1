/*
 * Measures how much of an alignment is nucleotide codes, checks which characters each DNA-reading
 * program accepts, and words the resulting messages. countCharacters feeds looksLikeNucleotides
 * and nucleotideWarning. firstCharacterNotReadAsDna scans with readsAsDna for one reader.
 * nonDnaCharacterRefusal asks readsAsDna again for every reader to name the refusing programs and
 * the characters all of them accept. No state is shared.
 */
#include "model/AlignmentComposition.h"

#include <cstdio>
#include <cstring>

namespace tarnvel {

namespace {

// Upper case for the ASCII letters only, whatever the locale.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Every character either program reads as DNA, in the order a message lists
// them; '~' (read by IQ-TREE) is left out: the run's reader of alignments
// (Bio++'s) refuses it before.
const char* const DNA_CHARACTERS = "ACGTURYMKSWBDHVNOX?-.";

std::string programName(DnaReader reader) {
  return reader == DnaReader::Raxml ? "RAxML" : "IQ-TREE (run by tf)";
}

// "the character 'E'", or "the byte 0x0B" for a byte that is no printable
// ASCII character.
std::string characterText(char character) {
  const unsigned char byte = static_cast<unsigned char>(character);
  // Space (0x20), DEL (0x7f) and control bytes such as a tab print in hexadecimal, e.g. "the byte
  // 0x09".
  if (byte > 0x20 && byte < 0x7f)
    return std::string("the character '") + character + "'";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return std::string("the byte ") + text;
}

}  // namespace

CharacterCounts countCharacters(const std::vector<std::string>& sequences) {
  CharacterCounts counts;
  for (const std::string& sequence : sequences) {
    for (const char c : sequence) {
      // Gap and unknown marks count neither way, so heavy gapping does not lower the ratio.
      if (c == '-' || c == '.' || c == '?')
        continue;
      ++counts.residues;
      // The NUL test matters because strchr matches the string's terminator, which would count a
      // NUL byte as a nucleotide.
      if (c != '\0' && std::strchr("ACGTUNacgtun", c) != nullptr)
        ++counts.nucleotides;
    }
  }
  return counts;
}

bool looksLikeNucleotides(const CharacterCounts& counts) {
  // Integer form of nucleotides/residues >= 0.9: 9 of 10 gives 90 >= 90, true; 8 of 9 gives 80 >=
  // 81, false.
  return counts.residues > 0 && counts.nucleotides * 10 >= counts.residues * 9;
}

std::string nucleotideWarning(const std::string& path, const CharacterCounts& counts) {
  // Truncates, so 199 of 200 shows 99; residues must be above zero.
  const std::size_t percent = counts.nucleotides * 100 / counts.residues;
  return "Warning: " + std::to_string(percent) + "% of the characters of the alignment " + path +
         " are A, C, G, T, U or N, but sequence.type is protein: it is analysed as protein. "
         "If it holds nucleotides, set sequence.type=dna.";
}

bool readsAsDna(DnaReader reader, char character) {
  const char c = asciiUpper(character);
  if (c != '\0' && std::strchr("ACGTURYMKSWBDHVNX?-", c) != nullptr)
    return true;
  // Beyond the shared set, only RAxML accepts O, and only IQ-TREE accepts '.' and '~'.
  if (reader == DnaReader::Raxml)
    return c == 'O';
  return c == '.' || c == '~';
}

std::optional<CharacterPlace> firstCharacterNotReadAsDna(const std::vector<std::string>& sequences,
                                                         DnaReader reader) {
  for (std::size_t sequence = 0; sequence < sequences.size(); ++sequence) {
    const std::string& characters = sequences[sequence];
    for (std::size_t site = 0; site < characters.size(); ++site)
      if (!readsAsDna(reader, characters[site]))
        return CharacterPlace{sequence, site, characters[site]};
  }
  return std::nullopt;
}

std::string nonDnaCharacterRefusal(const std::string& path, const std::string& sequenceName,
                                   const CharacterPlace& place,
                                   const std::vector<DnaReader>& readers) {
  std::string refusing;
  for (const DnaReader reader : readers) {
    if (readsAsDna(reader, place.character))
      continue;
    // Names only the refusing readers, joined by " and " when both refuse.
    refusing += (refusing.empty() ? "" : " and ") + programName(reader);
  }
  std::string accepted;
  // Keeps a character only if every reader accepts it: with both readers, O and '.' are dropped.
  for (const char* c = DNA_CHARACTERS; *c != '\0'; ++c) {
    bool readByAll = true;
    for (const DnaReader reader : readers)
      readByAll = readByAll && readsAsDna(reader, *c);
    if (readByAll)
      accepted += (accepted.empty() ? "" : " ") + std::string(1, *c);
  }
  return "Error: the sequence \"" + sequenceName + "\" of the alignment file " + path + " holds " +
         characterText(place.character) + " at site " + std::to_string(place.site + 1) +
         ", which " + refusing +
         " cannot read as DNA (sequence.type=dna): a DNA alignment holds only nucleotides, "
         "IUPAC ambiguity codes, gaps and unknowns (here " +
         accepted +
         ", in either case). If the alignment holds proteins, set sequence.type=protein.";
}

}  // namespace tarnvel
