#include "model/NexusText.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <vector>

#include <Bpp/Text/StringTokenizer.h>
#include <Bpp/Text/TextTools.h>

#include "common/PrintableText.h"
#include "model/NewickText.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

constexpr size_t EXCERPT_LENGTH = 40;

RunFailure unreadable(const std::string& description, const std::string& detail) {
  return RunFailure("Error: Cannot read " + description + ": " + detail + ".",
                    RunFailure::Stream::Err);
}

bool isBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string upper(const std::string& text) {
  return bpp::TextTools::toUpper(text);
}

// `text` quoted for a message: control bytes written out, cut after
// EXCERPT_LENGTH characters.
std::string quoted(const std::string& text) {
  const std::string shown = printableText(text);
  return "\"" +
         (shown.size() > EXCERPT_LENGTH ? shown.substr(0, EXCERPT_LENGTH) + "..." : shown) + "\"";
}

// The number of the line holding position `pos` of `text`, from 1.
size_t lineAt(const std::string& text, size_t pos) {
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + pos, '\n'));
}

std::string onLine(const std::string& text, size_t pos) {
  return "on line " + std::to_string(lineAt(text, pos));
}

// A Nexus text without its comments, each comment leaving the line ends it
// held so that positions keep their line numbers, and the ends of its
// commands: the positions of the ";" outside quotes.
struct NexusScan {
  std::string text;
  std::vector<size_t> commandEnds;
};

// Whether a quote after `kept`, the text kept so far, opens a quoted name:
// where a word starts.
bool quoteOpensName(const std::string& kept) {
  return kept.empty() || isBlank(kept.back()) ||
         std::string("(),;=:").find(kept.back()) != std::string::npos;
}

NexusScan scanNexus(const std::string& text, const std::string& description) {
  NexusScan scan;
  std::string& kept = scan.text;
  kept.reserve(text.size());
  size_t quoteStart = std::string::npos;  // where the open quoted name starts in `kept`
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoteStart != std::string::npos) {
      kept += c;
      if (c != '\'')
        continue;
      if (i + 1 < text.size() && text[i + 1] == '\'')
        kept += text[++i];  // '' is a quote within the name
      else
        quoteStart = std::string::npos;
      continue;
    }
    if (c == ']')
      throw unreadable(description, "a \"]\" closes no comment");
    if (c == '[') {
      const size_t end =
          squareBracketCommentEnd(text, i, description, "before the end of the file");
      kept.append(std::count(text.begin() + i, text.begin() + end, '\n'), '\n');
      i = end;
      continue;
    }
    if (c == '\'' && quoteOpensName(kept))
      quoteStart = kept.size();
    else if (c == ';')
      scan.commandEnds.push_back(kept.size());
    kept += c;
  }
  if (quoteStart != std::string::npos)
    throw unreadable(description, "the name in single quotes " + onLine(kept, quoteStart) +
                                      " is never closed by a \"'\" (write a quote within a "
                                      "quoted name as '')");
  return scan;
}

// One command: its text between the ";" ending the previous command and its
// own, without the blanks around it, and where that text starts.
struct NexusCommand {
  std::string text;
  size_t start;
};

// The commands of `scan` that start after position `from`; a last piece of
// text that no ";" ends counts as a command too.
std::vector<NexusCommand> commandsAfter(const NexusScan& scan, size_t from) {
  std::vector<NexusCommand> commands;
  std::vector<size_t> ends;
  std::copy_if(scan.commandEnds.begin(), scan.commandEnds.end(), std::back_inserter(ends),
               [&](size_t end) { return end >= from; });
  ends.push_back(scan.text.size());
  size_t begin = from;
  for (const size_t end : ends) {
    const std::string piece = scan.text.substr(begin, end - begin);
    const auto first = std::find_if_not(piece.begin(), piece.end(), isBlank);
    if (first != piece.end() || end != scan.text.size())
      commands.push_back({bpp::TextTools::removeSurroundingWhiteSpaces(piece),
                          begin + static_cast<size_t>(first - piece.begin())});
    begin = end + 1;
  }
  return commands;
}

// The words of `text`, separated by blanks and line breaks.
std::vector<std::string> wordsOf(const std::string& text) {
  const bpp::StringTokenizer words(text, " \t\n\r\f\v");
  return std::vector<std::string>(words.getTokens().begin(), words.getTokens().end());
}

std::string joinedWords(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words)
    joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// The first word of a command, in capitals: up to a blank or an "=".
std::string commandName(const std::string& command) {
  const auto end = std::find_if(command.begin(), command.end(),
                                [](char c) { return isBlank(c) || c == '='; });
  return upper(std::string(command.begin(), end));
}

// The lines of `text` joined as Bio++'s Nexus reader joins the lines of a
// command: each without its surrounding blanks.
std::string joinedLines(const std::string& text) {
  std::istringstream lines(text);
  std::string joined;
  std::string line;
  while (std::getline(lines, line))
    joined += bpp::TextTools::removeSurroundingWhiteSpaces(line);
  return joined;
}

// Where the commands start: after the first line, which must hold "#NEXUS"
// alone (blank lines, comments and a byte-order mark aside).
size_t afterHeader(const std::string& text, size_t start, const std::string& description) {
  const auto first = std::find_if_not(text.begin() + start, text.end(), isBlank);
  const char* const needed = "a Nexus file starts with a line holding \"#NEXUS\" alone";
  if (first == text.end())
    throw unreadable(description,
                     "it holds only blanks and comments, where " + std::string(needed));
  const size_t lineStart = static_cast<size_t>(first - text.begin());
  const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
  const std::string line =
      bpp::TextTools::removeSurroundingWhiteSpaces(text.substr(lineStart, lineEnd - lineStart));
  if (upper(line) != "#NEXUS")
    throw unreadable(description, "its first line, " + quoted(line) + " (" +
                                      onLine(text, lineStart) + "), is not \"#NEXUS\": " +
                                      needed);
  return lineEnd;
}

// The entries of a translate command, separated by "," as Bio++'s reader
// separates them, each a key and a name separated by blanks or line breaks
// (that reader joins the lines of a command without blanks, so that an entry
// over two lines would lose its blank). Returns the entries as "key name",
// the way that reader reads them, and adds the keys to `keys`.
std::vector<std::string> translateEntries(const std::string& text, const NexusCommand& command,
                                          std::set<std::string>& keys,
                                          const std::string& description) {
  std::vector<std::string> entries;
  const size_t argumentsStart = command.text.find_first_of(" \t\n\r\f\v");
  if (argumentsStart == std::string::npos)
    return entries;
  const std::string arguments = command.text.substr(argumentsStart);
  size_t begin = 0;
  while (begin <= arguments.size()) {
    const size_t end = std::min(arguments.find(',', begin), arguments.size());
    const std::string entry = arguments.substr(begin, end - begin);
    const std::vector<std::string> words = wordsOf(entry);
    if (!words.empty()) {
      if (words.size() != 2) {
        const size_t at = command.start + argumentsStart + begin +
                          static_cast<size_t>(std::find_if_not(entry.begin(), entry.end(),
                                                               isBlank) -
                                              entry.begin());
        throw unreadable(description,
                         "the translate entry " + quoted(joinedWords(words)) + " " +
                             onLine(text, at) +
                             " is not a key and a name: each entry of a translate command is "
                             "a key (such as 1) and a name without blanks, separated by blanks, "
                             "and entries are separated by \",\"");
      }
      keys.insert(words[0]);
      entries.push_back(words[0] + " " + words[1]);
    }
    begin = end + 1;
  }
  return entries;
}

}  // namespace

std::string checkNexusTreesText(const std::string& text, const std::string& description) {
  const NexusScan scan = scanNexus(text, description);
  const size_t byteOrderMark = scan.text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::vector<NexusCommand> commands =
      commandsAfter(scan, afterHeader(scan.text, byteOrderMark, description));

  auto command = std::find_if(commands.begin(), commands.end(), [](const NexusCommand& c) {
    const std::vector<std::string> words = wordsOf(c.text);
    return words.size() == 2 && upper(words[0]) == "BEGIN" && upper(words[1]) == "TREES";
  });
  if (command == commands.end())
    throw unreadable(description, "it holds no trees block: Tarnvel reads the trees of the first "
                                  "block that starts with \"begin trees;\"");
  const size_t blockStart = command->start;

  std::string translate;
  std::set<std::string> keys;
  bool translated = false;
  std::vector<std::string> trees;  // the checked descriptions
  std::vector<size_t> treeStarts;
  for (++command; command != commands.end(); ++command) {
    const std::string name = commandName(command->text);
    if (name == "END")
      break;
    if (name == "TRANSLATE") {
      if (translated || !trees.empty())
        throw unreadable(description,
                         "the translate command " + onLine(scan.text, command->start) +
                             " is not the first command of the trees block, the only place "
                             "where Tarnvel reads one");
      std::string entries;
      for (const std::string& entry : translateEntries(scan.text, *command, keys, description))
        entries += (entries.empty() ? " " : ", ") + entry;
      translate = "TRANSLATE" + entries + ";\n";
      translated = true;
      continue;
    }
    if (name != "TREE")
      throw unreadable(description, "the trees block holds the command \"" +
                                        command->text.substr(0, EXCERPT_LENGTH) +
                                        "\": Tarnvel reads only \"tree\", \"translate\" and "
                                        "\"end\" commands in it");
    const size_t equal = command->text.find('=');
    const std::string tree =
        equal == std::string::npos ? "" : joinedLines(command->text.substr(equal + 1));
    trees.push_back(checkedNewickText(tree + ";", NewickSource{description, false}));
    treeStarts.push_back(command->start);
  }
  if (command == commands.end())
    throw unreadable(description, "the trees block is not closed by \"end;\"");
  if (trees.empty())
    throw unreadable(description,
                     "the trees block " + onLine(scan.text, blockStart) + " holds no tree");

  std::string result = "#NEXUS\nBEGIN TREES;\n" + translate;
  for (size_t i = 0; i < trees.size(); ++i) {
    if (translated) {
      for (const std::string& leaf : treeOfCheckedNewickText(trees[i])->getLeavesNames())
        if (keys.count(leaf) == 0)
          throw unreadable(description,
                           "the leaf " + quoted(leaf) + " of the tree " +
                               onLine(scan.text, treeStarts[i]) +
                               " is not a key of the translate command: with a translate "
                               "command, every leaf of every tree of the block is one of "
                               "its keys");
    }
    result += "TREE t = " + trees[i] + "\n";
  }
  return result + "END;\n";
}

}  // namespace tarnvel
