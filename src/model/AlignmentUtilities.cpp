#include "model/AlignmentUtilities.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <Bpp/Exceptions.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>
#include <Bpp/Seq/Alphabet/DefaultAlphabet.h>
#include <Bpp/Seq/Container/SiteContainerTools.h>
#include <Bpp/Seq/Container/VectorSequenceContainer.h>
#include <Bpp/Seq/Container/VectorSiteContainer.h>
#include <Bpp/Seq/Io/Fasta.h>
#include <Bpp/Seq/Io/Phylip.h>
#include <Bpp/Seq/SequenceExceptions.h>

#include "model/PhylipLayout.h"
#include "common/AtomicFile.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"

namespace {

enum class AlnFormat { Fasta, PhylipInterleaved, PhylipSequential };

// The fixed reader and writer settings of each format.
bpp::Fasta fastaIo() { return bpp::Fasta(100, true, false); }

bpp::Phylip phylipIo(AlnFormat format) {
  return bpp::Phylip(true, format == AlnFormat::PhylipSequential, 100, true, "  ");
}

void checkSequenceType(const std::string& sequenceType) {
  if (sequenceType != PROT && sequenceType != DNA)
    throw bpp::AlphabetException("The specified alphabet does not exist in bio++.");
}

// The whole file, "\r\n" line ends read as "\n" and a missing final line end
// added: Bio++'s PHYLIP readers silently drop the last sequence of a file that
// does not end with a line end.
std::string readAlignmentText(const std::string& path) {
  std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
  if (!in)
    throw bpp::IOException("Cannot open the alignment file " + path);
  std::ostringstream raw;
  raw << in.rdbuf();
  std::string content = raw.str();
  // A UTF-8 byte-order mark, which some editors write first, is no character
  // of the alignment.
  const std::string byteOrderMark = "\xEF\xBB\xBF";
  if (content.compare(0, byteOrderMark.size(), byteOrderMark) == 0)
    content.erase(0, byteOrderMark.size());
  std::string text;
  text.reserve(content.size() + 1);
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
      continue;
    text += content[i];
  }
  if (!text.empty() && text.back() != '\n')
    text += '\n';
  return text;
}

bool isBlankText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A name that would break a PHYLIP or Newick file handed to a tree program:
// empty, or holding white space or a Newick punctuation or quote character.
bool isUnsafeName(const std::string& name) {
  return name.empty() || name.find_first_of(" \t\r\n\v\f()[],:;'") != std::string::npos;
}

void checkAlignment(const bpp::SequenceContainer& container, const std::string& path) {
  if (container.getNumberOfSequences() == 0)
    throw tarnvel::RunFailure("Error: the alignment file " + path + " holds no sequence.");
  for (const std::string& name : container.getSequencesNames()) {
    if (isUnsafeName(name))
      throw tarnvel::RunFailure(
          "Error: the sequence name \"" + name + "\" of the alignment file " + path +
          " is empty or holds a blank, a tab or one of the characters ( ) [ ] , : ; ' which "
          "tree files cannot carry. Please rename it.");
  }
}

// Runs a Bio++ reader, its failures (malformed text, a name twice, rows of
// unequal length) refused with a message that names the file.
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

// Reads and checks a whole alignment file (see the header). The container
// refers to `alphabet`, which must outlive it.
std::unique_ptr<bpp::SequenceContainer> readAlignmentFile(const std::string& path, AlnFormat format,
                                                          const bpp::Alphabet& alphabet) {
  const std::string text = readAlignmentText(path);
  if (isBlankText(text))
    throw tarnvel::RunFailure("Error: the alignment file " + path + " holds no sequence.");
  std::istringstream in(text);
  std::unique_ptr<bpp::SequenceContainer> container;
  if (format == AlnFormat::Fasta) {
    auto sequences = std::make_unique<bpp::VectorSequenceContainer>(&alphabet);
    readNamingTheFile(path, [&] { fastaIo().appendSequencesFromStream(in, *sequences); });
    container = std::move(sequences);
  } else {
    const tarnvel::PhylipHeader header = tarnvel::readPhylipHeader(text);
    if (header.sequences == 0)
      throw tarnvel::RunFailure("Error: the alignment file " + path + " holds no sequence.");
    if (format == AlnFormat::PhylipInterleaved)
      tarnvel::checkInterleavedBlocks(text, path, header);
    auto sites = std::make_unique<bpp::VectorSiteContainer>(&alphabet);
    readNamingTheFile(path, [&] { phylipIo(format).appendAlignmentFromStream(in, *sites); });
    tarnvel::checkPhylipCounts(path, header, sites->getNumberOfSequences(),
                               sites->getNumberOfSites());
    container = std::move(sites);
  }
  checkAlignment(*container, path);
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
  std::unique_ptr<bpp::SequenceContainer> container =
      readAlignmentFile(inputPath, alnFormat, alphabet);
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
  AlnFormat alnFormat;
  if (format == "FASTA")
    alnFormat = AlnFormat::Fasta;
  else if (format == "PHYLIP_INTER")
    alnFormat = AlnFormat::PhylipInterleaved;
  else if (format == "PHYLIP_SEQ")
    alnFormat = AlnFormat::PhylipSequential;
  else
    throw tarnvel::RunFailure("Unsupported format. Exiting program.");
  const bpp::DefaultAlphabet alphabet;
  const std::unique_ptr<bpp::SequenceContainer> container =
      readAlignmentFile(path, alnFormat, alphabet);
  AlignmentOverview overview;
  overview.names = container->getSequencesNames();
  std::vector<std::string> sequences;
  sequences.reserve(overview.names.size());
  for (const std::string& name : overview.names)
    sequences.push_back(container->getSequence(name).toString());
  overview.characters = tarnvel::countCharacters(sequences);
  return overview;
}

std::vector<std::string> getTaxonListFromAlnFile(const std::string& path, const std::string& format,
                                                 const std::string& sequenceType) {
  return readAlignmentOverview(path, format, sequenceType).names;
}

void fastaToPhylip(const std::string& fastaPath, const std::string& phylipPath,
                   const std::string& sequenceType) {
  checkSequenceType(sequenceType);
  const bpp::DefaultAlphabet alphabet;
  const std::unique_ptr<bpp::SequenceContainer> sequences =
      readAlignmentFile(fastaPath, AlnFormat::Fasta, alphabet);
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
