#include "model/AlignmentUtilities.h"

#include <algorithm>
#include <sstream>
#include <system_error>

#include <Bpp/Exceptions.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>
#include <Bpp/Seq/Alphabet/DefaultAlphabet.h>
#include <Bpp/Seq/Container/SiteContainerTools.h>
#include <Bpp/Seq/Container/VectorSequenceContainer.h>
#include <Bpp/Seq/Container/VectorSiteContainer.h>
#include <Bpp/Seq/Io/Fasta.h>
#include <Bpp/Seq/Io/Phylip.h>
#include <Bpp/Seq/SequenceExceptions.h>

#include "common/AtomicFile.h"
#include "common/InputFile.h"
#include "common/ProgramRunner.h"
#include "model/AlignmentText.h"
#include "model/PhylipLayout.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"

namespace {

using AlnFormat = tarnvel::AlignmentFormat;

// The fixed reader and writer settings of each format. The readers keep a
// name given twice: the run's own check of repeated names reports it.
bpp::Fasta fastaIo() { return bpp::Fasta(100, false, false); }

bpp::Phylip phylipIo(AlnFormat format) {
  return bpp::Phylip(true, format == AlnFormat::PhylipSequential, 100, false, "  ");
}

void checkSequenceType(const std::string& sequenceType) {
  if (sequenceType != PROT && sequenceType != DNA)
    throw bpp::AlphabetException("The specified alphabet does not exist in bio++.");
}

// An alignment file's text as the readers get it.
struct AlignmentFileText {
  std::string text;
  bool byteOrderMark = false;  // the file started with a UTF-8 byte-order mark
};

// The whole content of the alignment file at `path`, read only when it is
// a regular file: it is opened without waiting and its kind checked on the
// opened file (common/InputFile.h), so that a named pipe put in its place
// during a run cannot block it.
std::string readAlignmentContent(const std::string& path) {
  tarnvel::InputFile file(path);
  if (file.getFault() == tarnvel::InputFault::Folder)
    throw tarnvel::RunFailure("Error: the alignment file " + path + " is a folder, not a file.",
                              tarnvel::RunFailure::Stream::Err);
  if (file.getFault() == tarnvel::InputFault::NotRegular)
    throw tarnvel::RunFailure("Error: the alignment file " + path + " is " + file.getKind() +
                                  ", not a regular file.",
                              tarnvel::RunFailure::Stream::Err);
  if (file.getFault() != tarnvel::InputFault::None)
    throw bpp::IOException("Cannot open the alignment file " + path);
  try {
    return file.readAll();
  } catch (const std::system_error&) {
    throw bpp::IOException("Cannot read the alignment file " + path);
  }
}

// The whole file, without a UTF-8 byte-order mark at its start, "\r\n" line
// ends read as "\n" and a missing final line end added: Bio++'s PHYLIP
// readers silently drop the last sequence of a file that does not end with a
// line end.
AlignmentFileText alignmentTextOf(std::string content) {
  AlignmentFileText file;
  const std::string byteOrderMark = "\xEF\xBB\xBF";
  if (content.compare(0, byteOrderMark.size(), byteOrderMark) == 0) {
    content.erase(0, byteOrderMark.size());
    file.byteOrderMark = true;
  }
  std::string& text = file.text;
  text.reserve(content.size() + 1);
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
      continue;
    text += content[i];
  }
  if (!text.empty() && text.back() != '\n')
    text += '\n';
  return file;
}

bool isBlankText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A name that would break a PHYLIP or Newick file handed to a tree program:
// empty, or holding white space or a Newick punctuation or quote character.
bool isUnsafeName(const std::string& name) {
  return name.empty() || name.find_first_of(" \t\r\n\v\f()[],:;'") != std::string::npos;
}

tarnvel::RunFailure noSequence(const std::string& path) {
  return tarnvel::RunFailure("Error: the alignment file " + path + " holds no sequence.");
}

// A FASTA header line is a sequence name whole: a description after the
// name and a blank stays in it (the blank is not at the start: cutting the
// line at its first blank would then leave no name).
bool holdsFastaDescription(const std::string& name, AlnFormat format) {
  return format == AlnFormat::Fasta && !name.empty() && name[0] != ' ' &&
         name.find(' ') != std::string::npos;
}

void checkAlignment(const bpp::SequenceContainer& container, const std::string& path,
                    AlnFormat format) {
  if (container.getNumberOfSequences() == 0)
    throw noSequence(path);
  for (const std::string& name : container.getSequencesNames()) {
    if (holdsFastaDescription(name, format))
      throw tarnvel::RunFailure(
          "Error: the sequence name \"" + name + "\" of the alignment file " + path +
          " holds a blank, which tree files cannot carry: the whole header line of a FASTA "
          "sequence is its name, a description after the name included. Please cut the "
          "descriptions, for instance with: sed '/^>/s/ .*//' " +
          tarnvel::shellQuote(path) + " > cut.fa (then give aln.file=cut.fa).");
    if (isUnsafeName(name))
      throw tarnvel::RunFailure(
          "Error: the sequence name \"" + name + "\" of the alignment file " + path +
          " is empty or holds a blank, a tab or one of the characters ( ) [ ] , : ; ' which "
          "tree files cannot carry. Please rename it.");
  }
}

// Runs a Bio++ reader, its failures (malformed text, rows of unequal length)
// refused with a message that names the file.
template <typename Read>
void readNamingTheFile(const std::string& path, Read read) {
  try {
    read();
  } catch (const bpp::Exception& e) {
    throw tarnvel::RunFailure("Error: the alignment file " + path + " cannot be read: " +
                                  e.what(),
                              tarnvel::RunFailure::Stream::Err);
  }
}

// The first character of the text that is not white space, or '\0'.
char firstVisibleCharacter(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
  return first == std::string::npos ? '\0' : text[first];
}

// A PHYLIP text that starts like FASTA, for a run given `alnType`.
void refuseFastaLookAlike(const std::string& path, const std::string& text,
                          const std::string& alnType) {
  if (alnType.empty() || firstVisibleCharacter(text) != '>')
    return;
  throw tarnvel::RunFailure("Error: the alignment file " + path +
                                " looks like FASTA (it starts with '>'), but aln.type is " +
                                alnType + ": give aln.type=FASTA.",
                            tarnvel::RunFailure::Stream::Err);
}

// A FASTA text without any sequence: a text that starts with a PHYLIP header
// (two counts) is refused as PHYLIP, for a run given `alnType`.
tarnvel::RunFailure fastaWithoutSequence(const std::string& path, const std::string& text,
                                         const std::string& alnType) {
  const tarnvel::PhylipHeader header = tarnvel::readPhylipHeader(text);
  if (alnType.empty() || header.sequences < 0 || header.sites < 0)
    return noSequence(path);
  return tarnvel::RunFailure(
      "Error: the alignment file " + path + " looks like PHYLIP (its header \"" + header.line +
          "\" gives the numbers of sequences and sites), but aln.type is " + alnType +
          ": give aln.type=PHYLIP_INTER (interleaved) or aln.type=PHYLIP_SEQ (sequential).",
      tarnvel::RunFailure::Stream::Err);
}

// The tree programs read a PHYLIP file as it is, and a byte-order mark makes
// its header unreadable to them.
void refuseByteOrderMark(const std::string& path) {
  throw tarnvel::RunFailure(
      "Error: the alignment file " + path +
          " starts with a UTF-8 byte-order mark, which RAxML and IQ-TREE cannot read in a "
          "PHYLIP file: save the file without it (as plain text).",
      tarnvel::RunFailure::Stream::Err);
}

// FASTA sequences, read one by one, may differ in length; an alignment's may not.
void refuseUnequalLengths(const bpp::OrderedSequenceContainer& sequences, const std::string& path) {
  const std::vector<std::string> names = sequences.getSequencesNames();
  if (names.empty())
    return;
  const std::size_t first = sequences.getSequence(0).size();
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::size_t length = sequences.getSequence(i).size();
    if (length != first)
      throw tarnvel::RunFailure("Error: the sequence \"" + names[i] + "\" of the alignment file " +
                                    path + " has " + std::to_string(length) +
                                    " sites, but the first sequence, \"" + names[0] + "\", has " +
                                    std::to_string(first) +
                                    ": all the sequences of an alignment have the same length.",
                                tarnvel::RunFailure::Stream::Err);
  }
}

// Reads and checks a whole alignment file (see the header). The container
// refers to `alphabet`, which must outlive it. `alnType` names the format as
// the run was given it (aln.type), to refuse a text of the other format in
// words that name the key; empty when the file was written by the run.
std::unique_ptr<bpp::OrderedSequenceContainer> readAlignmentFile(
    const AlignmentFileContent& read, AlnFormat format, const bpp::Alphabet& alphabet,
    const std::string& alnType) {
  const std::string& path = read.path;
  const AlignmentFileText file = alignmentTextOf(read.content);
  const std::string& text = file.text;
  if (isBlankText(text))
    throw noSequence(path);
  std::istringstream in(text);
  std::unique_ptr<bpp::OrderedSequenceContainer> container;
  if (format == AlnFormat::Fasta) {
    const std::vector<tarnvel::SequenceText> split = tarnvel::splitSequences(text, format);
    if (split.empty())
      throw fastaWithoutSequence(path, text, alnType);
    tarnvel::refuseNonAsciiCharacters(path, split);
    auto sequences = std::make_unique<bpp::VectorSequenceContainer>(&alphabet);
    readNamingTheFile(path, [&] { fastaIo().appendSequencesFromStream(in, *sequences); });
    container = std::move(sequences);
  } else {
    refuseFastaLookAlike(path, text, alnType);
    if (file.byteOrderMark)
      refuseByteOrderMark(path);
    const tarnvel::PhylipHeader header = tarnvel::readPhylipHeader(text);
    tarnvel::checkPhylipHeader(path, header);
    if (header.sequences == 0)
      throw noSequence(path);
    if (format == AlnFormat::PhylipInterleaved)
      tarnvel::checkInterleavedBlocks(text, path, header);
    tarnvel::refuseNonAsciiCharacters(path, tarnvel::splitSequences(text, format));
    auto sites = std::make_unique<bpp::VectorSiteContainer>(&alphabet);
    readNamingTheFile(path, [&] { phylipIo(format).appendAlignmentFromStream(in, *sites); });
    tarnvel::checkPhylipCounts(path, header, sites->getNumberOfSequences(),
                               sites->getNumberOfSites());
    container = std::move(sites);
  }
  checkAlignment(*container, path, format);
  if (format == AlnFormat::Fasta)
    refuseUnequalLengths(*container, path);
  return container;
}

// The sequences as a site container. Sequences of unequal length raise the
// exception Bio++ raises for them, but before Bio++'s constructor, which
// leaks what it built so far when it throws.
std::unique_ptr<bpp::SiteContainer> toSiteContainer(const bpp::SequenceContainer& sequences) {
  const std::vector<std::string> names = sequences.getSequencesNames();
  const std::size_t expected = names.empty() ? 0 : sequences.getSequence(names.front()).size();
  for (const std::string& name : names) {
    const bpp::Sequence& sequence = sequences.getSequence(name);
    if (sequence.size() != expected)
      throw bpp::SequenceException(
          "VectorSiteContainer::addSequence. Sequence has not the appropriate length: " +
              std::to_string(sequence.size()) + ", should be " + std::to_string(expected) + ".",
          &sequence);
  }
  return std::make_unique<bpp::VectorSiteContainer>(sequences);
}

// The format of a user's alignment, named as aln.type names it.
AlnFormat userFormat(const std::string& format) {
  if (format == "FASTA")
    return AlnFormat::Fasta;
  if (format == "PHYLIP_INTER")
    return AlnFormat::PhylipInterleaved;
  if (format == "PHYLIP_SEQ")
    return AlnFormat::PhylipSequential;
  throw tarnvel::RunFailure("Unsupported format. Exiting program.");
}

// The format in which writeSubAln and writeSubAlnRM read their input:
// "PHYLIP" (interleaved), "PHYLIP_SEQ" (sequential) or "FASTA".
AlnFormat subAlnFormat(const std::string& format) {
  if (format == "PHYLIP")
    return AlnFormat::PhylipInterleaved;
  if (format == "PHYLIP_SEQ")
    return AlnFormat::PhylipSequential;
  if (format == "FASTA")
    return AlnFormat::Fasta;
  throw tarnvel::RunFailure("PhyloUtilities::writeSubAln : the file format " + format +
                                " is not recognized. Please use FASTA or PHYLIP (interleaved)",
                            tarnvel::RunFailure::Stream::Err);
}

void writeAlignmentFile(const std::string& path, const bpp::SiteContainer& sites,
                        AlnFormat format) {
  tarnvel::AtomicFile file(path);
  if (format == AlnFormat::Fasta)
    fastaIo().writeSequences(file.stream(), sites);
  else
    phylipIo(format).writeAlignment(file.stream(), sites);
  file.commit();
}

// The format a sub-alignment is written in: that of its input, except that a
// sequential PHYLIP input gives interleaved PHYLIP. Bio++ writes sequential
// PHYLIP with each sequence wrapped on indented lines, which the tree
// programs cannot read.
AlnFormat subAlnOutputFormat(AlnFormat inputFormat) {
  return inputFormat == AlnFormat::PhylipSequential ? AlnFormat::PhylipInterleaved : inputFormat;
}

// The shared body of writeSubAln and writeSubAlnRM: `namesToRemove` is given
// or, when null, made from `namesToKeep`.
void writeSubAlnOf(const std::string& inputPath, const std::string& outputPath,
                   const std::vector<std::string>* namesToKeep,
                   const std::vector<std::string>* namesToRemove, const std::string& sequenceType,
                   const std::string& format) {
  checkSequenceType(sequenceType);
  const AlnFormat alnFormat = subAlnFormat(format);
  const bpp::DefaultAlphabet alphabet;
  std::unique_ptr<bpp::OrderedSequenceContainer> container = readAlignmentFile(
      AlignmentFileContent{inputPath, readAlignmentContent(inputPath)}, alnFormat, alphabet, "");
  std::vector<std::string> removed;
  if (namesToRemove != nullptr) {
    removed = *namesToRemove;
  } else {
    std::vector<std::string> kept(*namesToKeep);
    std::sort(kept.begin(), kept.end());
    for (const std::string& name : container->getSequencesNames())
      if (!std::binary_search(kept.begin(), kept.end(), name))
        removed.push_back(name);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  }
  const std::unique_ptr<bpp::SiteContainer> sub = popAln(*container, removed);
  writeAlignmentFile(outputPath, *sub, subAlnOutputFormat(alnFormat));
}

}  // namespace

AlignmentOverview readAlignmentOverview(const std::string& path, const std::string& format,
                                        const std::string& sequenceType) {
  checkSequenceType(sequenceType);
  userFormat(format);
  return readAlignmentOverview(AlignmentFileContent{path, readAlignmentContent(path)}, format,
                               sequenceType);
}

AlignmentOverview readAlignmentOverview(const AlignmentFileContent& file,
                                        const std::string& format,
                                        const std::string& sequenceType) {
  checkSequenceType(sequenceType);
  const AlnFormat alnFormat = userFormat(format);
  const bpp::DefaultAlphabet alphabet;
  const std::unique_ptr<bpp::OrderedSequenceContainer> container =
      readAlignmentFile(file, alnFormat, alphabet, format);
  AlignmentOverview overview;
  overview.names = container->getSequencesNames();
  std::vector<std::string> sequences;
  sequences.reserve(overview.names.size());
  for (std::size_t i = 0; i < overview.names.size(); ++i)
    sequences.push_back(container->toString(i));
  overview.characters = tarnvel::countCharacters(sequences);
  overview.firstNotDnaForRaxml =
      tarnvel::firstCharacterNotReadAsDna(sequences, tarnvel::DnaReader::Raxml);
  overview.firstNotDnaForIqtree =
      tarnvel::firstCharacterNotReadAsDna(sequences, tarnvel::DnaReader::Iqtree);
  return overview;
}

std::vector<std::string> getTaxonListFromAlnFile(const std::string& path, const std::string& format,
                                                 const std::string& sequenceType) {
  return readAlignmentOverview(path, format, sequenceType).names;
}

void fastaToPhylip(const std::string& fastaPath, const std::string& phylipPath,
                   const std::string& sequenceType) {
  checkSequenceType(sequenceType);
  fastaToPhylip(AlignmentFileContent{fastaPath, readAlignmentContent(fastaPath)}, phylipPath,
                sequenceType);
}

void fastaToPhylip(const AlignmentFileContent& fasta, const std::string& phylipPath,
                   const std::string& sequenceType) {
  checkSequenceType(sequenceType);
  const bpp::DefaultAlphabet alphabet;
  const std::unique_ptr<bpp::OrderedSequenceContainer> sequences =
      readAlignmentFile(fasta, AlnFormat::Fasta, alphabet, "");
  writeAlignmentFile(phylipPath, *toSiteContainer(*sequences), AlnFormat::PhylipInterleaved);
}

void writeSubAln(const std::string& inputPath, const std::string& outputPath,
                 const std::vector<std::string>& namesToKeep, const std::string& sequenceType,
                 const std::string& format) {
  writeSubAlnOf(inputPath, outputPath, &namesToKeep, nullptr, sequenceType, format);
}

void writeSubAlnRM(const std::string& inputPath, const std::string& outputPath,
                   const std::vector<std::string>& namesToRemove, const std::string& sequenceType,
                   const std::string& format) {
  writeSubAlnOf(inputPath, outputPath, nullptr, &namesToRemove, sequenceType, format);
}

std::unique_ptr<bpp::SiteContainer> popAln(bpp::SequenceContainer& container,
                                           const std::vector<std::string>& namesToRemove) {
  for (const std::string& name : namesToRemove)
    container.deleteSequence(name);
  const std::unique_ptr<const bpp::SiteContainer> sites = toSiteContainer(container);
  return std::unique_ptr<bpp::SiteContainer>(bpp::SiteContainerTools::removeGapOnlySites(*sites));
}
