#ifndef TARNVEL_MODEL_ALIGNMENTTEXT_H
#define TARNVEL_MODEL_ALIGNMENTTEXT_H

#include <string>
#include <vector>

// The sequences of an alignment text split as Bio++ 2.4.1's readers split
// them, before any character is read as a state. Bio++'s letter alphabets
// index a 256-entry table with a plain (signed) char: a byte above 0x7f read
// as a state reads before the table and crashes the program, so such bytes
// are found here first.

namespace tarnvel {

enum class AlignmentFormat { Fasta, PhylipInterleaved, PhylipSequential };

// One sequence as a reader sees it: its name, and the characters that the
// reader turns into states, white space removed, in site order.
struct SequenceText {
  std::string name;
  std::string characters;
};

// The sequences of `text` (line ends "\n", no byte-order mark), in file order:
//   - FASTA: a line starting with '>' names a sequence (the rest of the line);
//     the lines after it that start with no white space are its characters;
//     lines before the first name are ignored.
//   - sequential PHYLIP: after the first line (the header), each line holding
//     two blanks once its outer white space is cut starts a sequence (name
//     before the blanks, characters after); other lines continue it.
//   - interleaved PHYLIP: after the header (the first line), the announced
//     number of rows of the first block hold the names (before the first two
//     blanks) and the first characters; row i of each later block continues
//     sequence i. Blocks are separated by blank lines.
// A text that the reader refuses before reading any character as a state
// gives no sequence: sequential PHYLIP with characters before the first
// name; interleaved PHYLIP with a blank first line, a header announcing no
// row, or a named row without two blanks. Other rows the reader may read
// (rows beyond those announced, all rows when the header's first word is
// written like a number but not in digits) are kept as characters of a
// sequence without a name, so that every byte a reader may read as a state
// is in some `characters`. O(text size).
std::vector<SequenceText> splitSequences(const std::string& text, AlignmentFormat format);

// Refuses (tarnvel::RunFailure on standard error, naming `path`, the sequence,
// the site and the byte in hexadecimal) the first byte above 0x7f among the
// characters of the sequences, in file order. Names may hold such bytes.
void refuseNonAsciiCharacters(const std::string& path, const std::vector<SequenceText>& sequences);

}  // namespace tarnvel

#endif
