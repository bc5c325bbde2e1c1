#include "model/AlignmentText.h"

#include <Bpp/Text/TextTools.h>

#include <cstdio>
#include <optional>
#include <sstream>

#include "model/PhylipLayout.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

// White space is what Bio++'s readers take for it: they cut and drop it
// with the text tools used here.
using bpp::TextTools::isEmpty;
using bpp::TextTools::isWhiteSpaceCharacter;
using bpp::TextTools::removeSurroundingWhiteSpaces;
using bpp::TextTools::removeWhiteSpaces;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// The PHYLIP split of a row into a name and characters at its first two
// blanks; a row without them is all characters, of no name.
SequenceText splitRow(const std::string& row) {
  const std::size_t split = row.find("  ");
  if (split == std::string::npos)
    return {std::string(), removeWhiteSpaces(row)};
  return {removeSurroundingWhiteSpaces(row.substr(0, split)),
          removeWhiteSpaces(row.substr(split + 2))};
}

std::vector<SequenceText> fastaSequences(const std::vector<std::string>& lines) {
  std::vector<SequenceText> sequences;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '>')
      sequences.push_back({line.substr(1), std::string()});
    else if (!sequences.empty() && !line.empty() && !isWhiteSpaceCharacter(line[0]))
      sequences.back().characters += removeWhiteSpaces(line);
  }
  return sequences;
}

std::vector<SequenceText> sequentialSequences(const std::vector<std::string>& lines) {
  std::vector<SequenceText> sequences;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string line = removeSurroundingWhiteSpaces(lines[i]);
    if (line.empty())
      continue;
    if (line.find("  ") != std::string::npos) {
      sequences.push_back(splitRow(line));
      continue;
    }
    // The reader refuses characters before the first name, reading nothing.
    if (sequences.empty())
      return {};
    sequences.back().characters += removeWhiteSpaces(line);
  }
  return sequences;
}

// How many first-block rows the interleaved reader reads as named rows: the
// first word of the header, read as an unsigned int. A word that does not
// start like a number reads as 0; a word of digits within 9 digits as
// itself; for any other word (a sign, a point, more digits) the number is
// not known here.
std::optional<std::size_t> announcedRows(const std::string& headerLine) {
  const PhylipHeader header = readPhylipHeader(headerLine);
  if (header.sequencesWord.empty())
    return 0;
  if (header.sequences < 0 || header.sequencesWord.size() > 9)
    return std::nullopt;
  return static_cast<std::size_t>(header.sequences);
}

std::vector<SequenceText> interleavedSequences(const std::vector<std::string>& lines) {
  // The reader takes the first line as the header, and refuses a blank one.
  if (lines.empty() || isEmpty(lines[0]))
    return {};
  const std::optional<std::size_t> announced = announcedRows(lines[0]);
  if (announced && *announced == 0)
    return {};
  // The announced number of rows of the first block give the names (each row
  // must hold two blanks, or the reader refuses the text before reading any
  // character); every other row continues the sequence of its rank in its
  // block, or, when none is known, belongs to no sequence.
  std::vector<SequenceText> sequences;
  std::size_t named = 0;
  std::size_t blocks = 0;
  std::size_t row = 0;
  bool inBlock = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (isEmpty(lines[i])) {
      inBlock = false;
      continue;
    }
    if (!inBlock) {
      ++blocks;
      row = 0;
      inBlock = true;
    }
    if (blocks == 1 && announced && row < *announced) {
      if (lines[i].find("  ") == std::string::npos)
        return {};
      sequences.push_back(splitRow(lines[i]));
      ++named;
    } else if (blocks > 1 && row < named) {
      sequences[row].characters += removeWhiteSpaces(lines[i]);
    } else {
      sequences.push_back({std::string(), removeWhiteSpaces(lines[i])});
    }
    ++row;
  }
  return sequences;
}

std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

std::vector<SequenceText> splitSequences(const std::string& text, AlignmentFormat format) {
  const std::vector<std::string> lines = linesOf(text);
  switch (format) {
    case AlignmentFormat::Fasta:
      return fastaSequences(lines);
    case AlignmentFormat::PhylipSequential:
      return sequentialSequences(lines);
    case AlignmentFormat::PhylipInterleaved:
      break;
  }
  return interleavedSequences(lines);
}

void refuseNonAsciiCharacters(const std::string& path, const std::vector<SequenceText>& sequences) {
  for (const SequenceText& sequence : sequences) {
    for (std::size_t site = 0; site < sequence.characters.size(); ++site) {
      const unsigned char byte = static_cast<unsigned char>(sequence.characters[site]);
      if (byte <= 0x7f)
        continue;
      throw RunFailure("Error: the sequence \"" + sequence.name + "\" of the alignment file " +
                           path + " holds the byte " + hexByte(byte) + " at site " +
                           std::to_string(site + 1) +
                           ", which is no ASCII character: sequences hold only ASCII letters "
                           "and signs such as - and ?. Please replace it.",
                       RunFailure::Stream::Err);
    }
  }
}

}  // namespace tarnvel
