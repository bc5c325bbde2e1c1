#ifndef TARNVEL_MODEL_PHYLIPLAYOUT_H
#define TARNVEL_MODEL_PHYLIPLAYOUT_H

#include <cstddef>
#include <string>

// The shape a PHYLIP text announces in its header, checked against what its
// rows hold. Bio++'s readers trust the header: an interleaved block with more
// rows than announced loses the extra rows silently, and a header announcing
// fewer sites than the rows hold is passed on to the tree programs, which then
// read only the announced sites.

namespace tarnvel {

struct PhylipHeader {
  std::string line;  // the header line, outer blanks trimmed
  // The first word, and the second when the first is written like a number
  // (it starts with a digit, a sign or a point), as written; else empty.
  std::string sequencesWord;
  std::string sitesWord;
  // The counts these words give when written in digits only (a count beyond
  // a long reads as the largest long, which no file holds); -1 otherwise.
  long sequences = -1;
  long sites = -1;
};

// The header of a PHYLIP text: its first line that is not blank.
PhylipHeader readPhylipHeader(const std::string& text);

// Each check refuses (tarnvel::RunFailure on standard output, naming `path`,
// the header and the counts) a text whose header is unusable or whose rows
// do not match its header. A header that does not start like a number, or
// without a second such word, is not checked for the missing counts.

// Before reading: a word written like a number but not in digits only (a
// sign, a point, other characters) is refused.
void checkPhylipHeader(const std::string& path, const PhylipHeader& header);

// Interleaved text, before it is read: each block of rows (blocks are
// separated by blank lines) must hold the announced number of sequences.
// O(text size).
void checkInterleavedBlocks(const std::string& text, const std::string& path,
                            const PhylipHeader& header);

// After reading: the numbers of sequences and of sites read must be those
// announced.
void checkPhylipCounts(const std::string& path, const PhylipHeader& header,
                       std::size_t sequencesRead, std::size_t sitesRead);

}  // namespace tarnvel

#endif
