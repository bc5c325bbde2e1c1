/*
 * Reads the header of a PHYLIP alignment text and checks the shape it announces against the rows.
 * readPhylipHeader takes the first non-blank line and keeps its first two number-like words, and
 * their counts when they are written in digits only. The three checks then share that
 * PhylipHeader. checkPhylipHeader refuses number-like words that are not plain digits,
 * checkInterleavedBlocks counts the rows of each blank-separated block before reading, and
 * checkPhylipCounts compares what was read afterwards. A count left at -1 skips its comparison.
 */
#include "model/PhylipLayout.h"

#include <climits>
#include <sstream>
#include <vector>

#include "model/RunFailure.h"

namespace tarnvel {

namespace {

const char* const BLANKS = " \t\r\n\v\f";

bool isBlankLine(const std::string& line) {
  return line.find_first_not_of(BLANKS) == std::string::npos;
}

std::string trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(BLANKS);
  if (first == std::string::npos)
    return std::string();
  // The length runs from the first to the last non-blank character inclusive: "  ab " gives first
  // 2, last 3, length 2, so "ab".
  return line.substr(first, line.find_last_not_of(BLANKS) - first + 1);
}

struct RowBlock {
  std::size_t firstLine;  // 1-based line number in the text
  std::size_t rows;
};

// The blocks of rows after the header line, each a run of non-blank lines.
std::vector<RowBlock> rowBlocks(const std::string& text) {
  std::vector<RowBlock> blocks;
  std::istringstream lines(text);
  std::string line;
  bool headerSeen = false;
  bool inBlock = false;
  // Every line is numbered, blank or not, so firstLine matches the line numbers of the text.
  for (std::size_t number = 1; std::getline(lines, line); ++number) {
    if (isBlankLine(line)) {
      inBlock = false;
      continue;
    }
    // The header is the first non-blank line, as readPhylipHeader takes it, and it belongs to no
    // block. Because inBlock stays false here, rows directly under the header still open the first
    // block.
    if (!headerSeen) {
      headerSeen = true;
      continue;
    }
    if (!inBlock)
      blocks.push_back({number, 0});
    inBlock = true;
    ++blocks.back().rows;
  }
  return blocks;
}

bool startsLikeANumber(const std::string& word) {
  return !word.empty() && std::string("0123456789+-.").find(word[0]) != std::string::npos;
}

bool isDigits(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// The count a word of digits gives, the largest long when it is larger.
long countOf(const std::string& digits) {
  long count = 0;
  for (const char digit : digits) {
    // This is count * 10 + digit > LONG_MAX, rearranged so that nothing is computed past LONG_MAX
    // before the test.
    if (count > (LONG_MAX - (digit - '0')) / 10)
      return LONG_MAX;
    count = count * 10 + (digit - '0');
  }
  return count;
}

// A count as the messages print it: the number, or the word as written when
// it is beyond a long.
std::string countText(long count, const std::string& word) {
  // LONG_MAX marks a clamped count, so the message repeats the header's own digits instead of the
  // clamped value.
  return count == LONG_MAX ? word : std::to_string(count);
}

RunFailure layoutFailure(const std::string& path, const PhylipHeader& header,
                         const std::string& announced, const std::string& held) {
  return RunFailure("Error: the alignment file " + path + " announces " + announced +
                    " in its header (\"" + header.line + "\") but " + held + ".");
}

}  // namespace

PhylipHeader readPhylipHeader(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  PhylipHeader header;
  while (std::getline(lines, line)) {
    if (isBlankLine(line))
      continue;
    header.line = trimmed(line);
    std::istringstream words(line);
    std::string word;
    // A first word such as "abc" leaves both words empty and both counts at -1. A word such as
    // "-3" is kept but gives no count, so checkPhylipHeader refuses it.
    if (words >> word && startsLikeANumber(word)) {
      header.sequencesWord = word;
      if (isDigits(word))
        header.sequences = countOf(word);
      if (words >> word && startsLikeANumber(word)) {
        header.sitesWord = word;
        if (isDigits(word))
          header.sites = countOf(word);
      }
    }
    // Only the first non-blank line is ever read, whether or not it holds numbers.
    break;
  }
  return header;
}

void checkPhylipHeader(const std::string& path, const PhylipHeader& header) {
  const std::pair<const std::string*, const char*> words[] = {{&header.sequencesWord, "sequences"},
                                                              {&header.sitesWord, "sites"}};
  for (const auto& word : words) {
    // An empty word was not number-like and is not checked; a word made of digits is accepted.
    if (word.first->empty() || isDigits(*word.first))
      continue;
    throw RunFailure("Error: the alignment file " + path + " announces " + *word.first + " " +
                     word.second + " in its header (\"" + header.line + "\"): a number of " +
                     word.second + " is written with the digits 0 to 9 only.");
  }
}

void checkInterleavedBlocks(const std::string& text, const std::string& path,
                            const PhylipHeader& header) {
  if (header.sequences < 0)
    return;
  const std::vector<RowBlock> blocks = rowBlocks(text);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].rows == static_cast<std::size_t>(header.sequences))
      continue;
    const std::string rows = std::to_string(blocks[i].rows);
    // A mismatch in the first block is reported as the file's count, with no line given.
    throw layoutFailure(path, header,
                        countText(header.sequences, header.sequencesWord) + " sequences",
                        i == 0 ? "holds " + rows
                               : "its block of rows starting on line " +
                                     std::to_string(blocks[i].firstLine) + " holds " + rows);
  }
}

void checkPhylipCounts(const std::string& path, const PhylipHeader& header,
                       std::size_t sequencesRead, std::size_t sitesRead) {
  // Each count is compared only when the header gave it in digits, which also keeps the cast to
  // size_t non-negative.
  if (header.sequences >= 0 && static_cast<std::size_t>(header.sequences) != sequencesRead)
    throw layoutFailure(path, header,
                        countText(header.sequences, header.sequencesWord) + " sequences",
                        "holds " + std::to_string(sequencesRead));
  if (header.sites >= 0 && static_cast<std::size_t>(header.sites) != sitesRead)
    throw layoutFailure(path, header, countText(header.sites, header.sitesWord) + " sites",
                        "its rows hold " + std::to_string(sitesRead));
}

}  // namespace tarnvel
