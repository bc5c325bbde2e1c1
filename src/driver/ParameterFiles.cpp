#include "driver/ParameterFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "common/InputFile.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

const char* const BLANKS = " \t\n\r\f\v";

bool isBlank(char c) { return c != '\0' && std::strchr(BLANKS, c) != nullptr; }

std::string withoutBlanks(const std::string& text) {
  std::string kept;
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
               [](char c) { return !isBlank(c); });
  return kept;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// The comments Bio++'s reader cuts from a line, in its order: from "#", from
// "//", then each "/*" up to the next "*/" (kept) or to the end of the line.
std::string withoutComments(std::string line) {
  for (const char* mark : {"#", "//"}) {
    const std::size_t at = line.find(mark);
    if (at != std::string::npos)
      line.erase(at);
  }
  std::size_t begin;
  while ((begin = line.find("/*")) != std::string::npos) {
    const std::size_t end = line.find("*/", begin);
    line.erase(begin, end == std::string::npos ? std::string::npos : end - begin);
  }
  return line;
}

// An argument or a line: the text the reader keeps, and the same text with its
// blanks (outer ones trimmed).
struct Piece {
  std::string kept;
  std::string given;
};

Piece pieceOf(const std::string& line) {
  const std::string uncommented = withoutComments(line);
  return {withoutBlanks(uncommented), trimmed(uncommented)};
}

// The file a parameter file was read from, for the cycle check: its device
// and inode numbers, taken from the opened file itself. Any two names of one
// file (a link, "./a.txt", /dev/fd/N) give the same identity, and so does a
// file deleted while open, which has no path left to resolve.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// A parameter file as read: its whole text and the file it came from.
struct ParameterFileText {
  std::string text;
  FileIdentity identity;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

struct IncludedFile {
  std::string name;
  FileIdentity identity;
};

// The argument as a message shows it, its line breaks written "\n" and "\r".
std::string withVisibleLineBreaks(const std::string& argument) {
  std::string shown;
  for (const char c : argument) {
    if (c == '\n')
      shown += "\\n";
    else if (c == '\r')
      shown += "\\r";
    else
      shown += c;
  }
  return shown;
}

// Bio++'s reader takes each command-line argument as one line: text after a
// line break inside an argument would be joined to the value, or cut away
// with a comment, without a word. Refuses (RunFailure) the first argument
// holding a line break followed by anything but blanks; a final line break
// is harmless, blanks being removed. O(total length).
void refuseArgumentsWithLineBreaks(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    const std::size_t lineBreak = argument.find_first_of("\n\r");
    if (lineBreak == std::string::npos ||
        argument.find_first_not_of(BLANKS, lineBreak) == std::string::npos)
      continue;
    throw RunFailure("Error: the argument \"" + withVisibleLineBreaks(argument) +
                         "\" holds a line break: give each key=value as an argument of its "
                         "own, or write them in a parameter file (param=<file>).",
                     RunFailure::Stream::Err);
  }
}

class Expander {
 public:
  void expand(const std::vector<std::string>& lines) {
    std::vector<Piece> pieces;
    pieces.reserve(lines.size());
    for (const std::string& line : lines)
      pieces.push_back(pieceOf(line));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      Piece joined = pieces[i];
      if (joined.kept.empty())
        continue;
      // A final "\" continues the text on the next line (nothing after the last).
      while (!joined.kept.empty() && joined.kept.back() == '\\') {
        joined.kept.pop_back();
        joined.given = trimmed(joined.given.substr(0, joined.given.rfind('\\')));
        if (++i >= pieces.size())
          break;
        joined.kept += pieces[i].kept;
        joined.given += pieces[i].given;
      }
      add(joined);
    }
  }

  ParameterReading reading;

 private:
  void add(const Piece& piece) {
    const std::size_t at = piece.kept.find('=');
    if (at == std::string::npos) {
      reading.printedLines.push_back("WARNING!!! Parameter '" + piece.kept + "' has been ignored.");
      return;
    }
    ParameterSetting setting;
    setting.key = piece.kept.substr(0, at);
    setting.value = piece.kept.substr(at + 1);
    const std::size_t givenAt = piece.given.find('=');
    setting.givenValue =
        givenAt == std::string::npos ? setting.value : trimmed(piece.given.substr(givenAt + 1));
    reading.settings.push_back(setting);
    if (!setting.isParameterFile())
      return;
    // As Bio++'s reader, which refuses a name it has read in full before.
    if (readNames_.count(setting.value) != 0)
      throw RunFailure("Error: the parameter file \"" + setting.value +
                           "\" is given more than once (param=" + setting.value +
                           "). Each parameter file can be given only once.",
                       RunFailure::Stream::Err);
    reading.printedLines.push_back("Parsing file " + setting.value + " for options.");
    const std::optional<ParameterFileText> file = readParameterFile(setting);
    if (file)
      include(setting, *file);
    readNames_.insert(setting.value);
  }

  // The words that start a refusal of the parameter file of `setting`: its
  // name, the setting and, for a nested one, the file that holds it.
  std::string refusalStart(const ParameterSetting& setting) const {
    return "Error: the parameter file \"" + setting.value + "\" (" + setting.key + "=" +
           setting.value + (open_.empty() ? "" : ", in " + open_.back().name) + ") ";
  }

  // The text of a parameter file, read from the descriptor whose kind was
  // checked (common/InputFile.h), with the identity of that opened file. A
  // parameter file must be a regular file that can be read: an empty name, a
  // missing file, a file that cannot be reached, a folder, a device, a named
  // pipe, a socket or a file without read permission is refused, naming the
  // setting (and the file that holds it, for a nested one). A name written
  // with blanks that reaches no file reads as nothing, and is left to the
  // blank check, which says why the name was changed.
  std::optional<ParameterFileText> readParameterFile(const ParameterSetting& setting) const {
    const std::string where = open_.empty() ? "" : ", in " + open_.back().name;
    if (setting.value.empty())
      throw RunFailure(
          "Error: \"" + setting.key + "=\"" + (where.empty() ? "" : " (" + where.substr(2) + ")") +
              " names no parameter file: write the path of a file after \"" + setting.key + "=\".",
          RunFailure::Stream::Err);
    const std::string start = refusalStart(setting);
    InputFile file(setting.value);
    switch (file.getFault()) {
      case InputFault::None:
        break;
      case InputFault::Unreachable:
        if (setting.hadInnerBlank())
          return std::nullopt;
        // A path through a regular file names no file either; any other
        // failure (a folder on the path that cannot be entered, a loop of
        // symbolic links) says nothing of the file itself.
        if (file.getError() == ENOENT || file.getError() == ENOTDIR)
          throw RunFailure(start + "does not exist.", RunFailure::Stream::Err);
        throw RunFailure(start + "cannot be reached (" + std::strerror(file.getError()) + ").",
                         RunFailure::Stream::Err);
      case InputFault::Folder:
        throw RunFailure(start + "is a folder, not a file.", RunFailure::Stream::Err);
      // A device such as /dev/zero would be read without end, and a named
      // pipe would block the run: only regular files are read.
      case InputFault::NotRegular:
        throw RunFailure(start + "is " + file.getKind() + ", not a regular file.",
                         RunFailure::Stream::Err);
      case InputFault::Unreadable:
        throw RunFailure(start + "cannot be read (" + std::strerror(file.getError()) + ").",
                         RunFailure::Stream::Err);
    }
    struct stat status;
    if (fstat(file.getDescriptor(), &status) != 0)
      throw RunFailure(start + "cannot be read (" + std::strerror(errno) + ").",
                       RunFailure::Stream::Err);
    try {
      return ParameterFileText{file.readAll(), {status.st_dev, status.st_ino}};
    } catch (const std::system_error& e) {
      throw RunFailure(start + "cannot be read (" + std::strerror(e.code().value()) + ").",
                       RunFailure::Stream::Err);
    }
  }

  // Reads the settings of `file`, the parameter file of `setting`, in place.
  // Refuses, by its identity, a file that is already being read (a cycle),
  // and a file read in full before under another name (a link, "./a.txt"):
  // the same name given again is refused before the file is opened.
  void include(const ParameterSetting& setting, const ParameterFileText& file) {
    const std::string& name = setting.value;
    const auto open = std::find_if(open_.begin(), open_.end(), [&](const IncludedFile& included) {
      return included.identity == file.identity;
    });
    if (open != open_.end()) {
      std::string chain;
      for (auto file = open; file != open_.end(); ++file)
        chain += file->name + " -> ";
      throw RunFailure("Error: the parameter files form a cycle: " + chain + name +
                           ". A parameter file cannot include itself, directly or through "
                           "other files.",
                       RunFailure::Stream::Err);
    }
    const auto read = std::find_if(read_.begin(), read_.end(), [&](const IncludedFile& earlier) {
      return earlier.identity == file.identity;
    });
    if (read != read_.end())
      throw RunFailure(refusalStart(setting) + "is given more than once: it is the file \"" +
                           read->name +
                           "\" read before. Each parameter file can be given only once.",
                       RunFailure::Stream::Err);
    open_.push_back({name, file.identity});
    expand(linesOf(file.text));
    open_.pop_back();
    read_.push_back({name, file.identity});
  }

  std::vector<IncludedFile> open_;   // the files being read, outermost first
  std::vector<IncludedFile> read_;   // the files read in full
  std::set<std::string> readNames_;  // the names of the files read in full
};

}  // namespace

ParameterReading readParameterSettings(const std::vector<std::string>& arguments) {
  refuseArgumentsWithLineBreaks(arguments);
  Expander expander;
  expander.expand(arguments);
  return expander.reading;
}

std::vector<ParameterSetting> expandParameterArguments(const std::vector<std::string>& arguments) {
  return readParameterSettings(arguments).settings;
}

std::map<std::string, std::string> toParameterMap(const std::vector<ParameterSetting>& settings) {
  std::map<std::string, std::string> map;
  for (const ParameterSetting& setting : settings)
    if (!setting.isParameterFile())
      map[setting.key] = setting.value;
  return map;
}

}  // namespace tarnvel
