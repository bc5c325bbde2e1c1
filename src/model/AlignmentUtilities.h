#ifndef TARNVEL_MODEL_ALIGNMENTUTILITIES_H
#define TARNVEL_MODEL_ALIGNMENTUTILITIES_H

#include <Bpp/Seq/Container/SequenceContainer.h>
#include <Bpp/Seq/Container/SiteContainer.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AlignmentComposition.h"

// Alignment files read and written through Bio++. Each operation opens and
// closes its files within the call and keeps nothing.
//
// Every operation that reads a file first checks the sequence type ("protein"
// or "dna"; anything else throws bpp::AlphabetException before any file is
// touched), then the format name, then reads the whole file with Bio++'s
// default alphabet (characters taken as they stand). Every file read is also
// checked before use, each refusal a tarnvel::RunFailure naming the file:
//   - a file without any sequence;
//   - a PHYLIP file that starts with a UTF-8 byte-order mark (the tree
//     programs read the file as it is, and cannot read it then; in a FASTA
//     file the mark is skipped: the tree programs get the run's PHYLIP copy);
//   - a PHYLIP header whose counts are written like numbers but not in digits
//     (a sign, a point), or that announces another number of sequences or of
//     sites than the file holds, or (interleaved) a block of rows holding
//     another number of rows (a file without a final line end is read in
//     full; see PhylipLayout.h);
//   - a byte above 0x7f among the characters of a sequence (the sequence, the
//     site and the byte are named; see AlignmentText.h), found before Bio++
//     reads any character;
//   - a sequence name that is empty or holds a blank, a tab or one of
//     ( ) [ ] , : ; ' which the tree programs cannot carry (the first such
//     name in file order is named; a FASTA name that holds a blank after its
//     first character is refused as a header line holding a description, with
//     a command that cuts the descriptions);
//   - FASTA sequences of unequal length (the sequence and both lengths are
//     named).
// A name given twice is read twice: the caller reports repeated names. The
// failures of Bio++'s readers (malformed file, PHYLIP rows of unequal
// length) become a RunFailure on standard error: "Error: the alignment file
// <path> cannot be read: <Bio++'s text>". A missing file throws
// bpp::IOException; a folder, a device, a named pipe or a socket at the path
// is refused (RunFailure on standard error: "Error: the alignment file <path>
// is a named pipe, not a regular file."), found on the file opened without
// waiting (common/InputFile.h), never read.
//
// The caller may instead read a file itself and hand over its content, with
// its path for the messages: the file is then not opened again here.
struct AlignmentFileContent {
  std::string path;
  std::string content;
};

// The sequence names of an alignment file, in file order. `format` is the
// value of aln.type: "FASTA", "PHYLIP_INTER" (interleaved) or "PHYLIP_SEQ"
// (sequential); any other name is refused with "Unsupported format. Exiting
// program." A text that looks like the other format (a PHYLIP file starting
// with '>', a FASTA file without any sequence that starts with two counts) is
// refused in words that name aln.type. O(file size).
std::vector<std::string> getTaxonListFromAlnFile(const std::string& path, const std::string& format,
                                                 const std::string& sequenceType);

// What getTaxonListFromAlnFile reads (same checks), with the counts of the
// characters of the sequences that are nucleotide codes and, whatever the
// sequence type, the first character that RAxML and that IQ-TREE cannot read
// as DNA (characters in upper case, as Bio++ reads them).
struct AlignmentOverview {
  std::vector<std::string> names;
  tarnvel::CharacterCounts characters;
  std::optional<tarnvel::CharacterPlace> firstNotDnaForRaxml;
  std::optional<tarnvel::CharacterPlace> firstNotDnaForIqtree;
};
AlignmentOverview readAlignmentOverview(const std::string& path, const std::string& format,
                                        const std::string& sequenceType);
AlignmentOverview readAlignmentOverview(const AlignmentFileContent& file,
                                        const std::string& format,
                                        const std::string& sequenceType);

// Writes the alignment of a FASTA file to `phylipPath` as interleaved extended
// PHYLIP (100 characters a line, names padded to one width and followed by two
// blanks), replacing any file there whole (written beside it under a
// temporary name, then renamed). The file is read and checked as above.
void fastaToPhylip(const std::string& fastaPath, const std::string& phylipPath,
                   const std::string& sequenceType);
void fastaToPhylip(const AlignmentFileContent& fasta, const std::string& phylipPath,
                   const std::string& sequenceType);

// Writes to `outputPath`, replacing any file there whole, the input alignment
// restricted to the sequences named in `namesToKeep` (names the file lacks are
// ignored), in file order, without the columns that are gaps in every kept
// sequence. `format` names the form of the input: "PHYLIP" (interleaved, in
// and out), "PHYLIP_SEQ" (sequential in, interleaved out: the tree programs
// cannot read sequential PHYLIP as Bio++ writes it) or "FASTA" (in and out);
// any other name is refused on standard error before anything is read or
// written.
void writeSubAln(const std::string& inputPath, const std::string& outputPath,
                 const std::vector<std::string>& namesToKeep, const std::string& sequenceType,
                 const std::string& format);

// As writeSubAln, but `namesToRemove` names the sequences to drop; every name
// must be in the file (Bio++ throws otherwise).
void writeSubAlnRM(const std::string& inputPath, const std::string& outputPath,
                   const std::vector<std::string>& namesToRemove, const std::string& sequenceType,
                   const std::string& format);

// Deletes the named sequences from `container` (which is changed; Bio++ throws
// on a name it lacks) and returns the remaining sequences as a new site
// container without gap-only columns, owned by the caller. It shares the
// alphabet of `container`, which must outlive it. Bio++ throws when the
// remaining sequences differ in length. O(sequences x sites).
std::unique_ptr<bpp::SiteContainer> popAln(bpp::SequenceContainer& container,
                                           const std::vector<std::string>& namesToRemove);

#endif
