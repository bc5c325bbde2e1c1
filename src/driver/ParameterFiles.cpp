#include "driver/ParameterFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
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

// The identity of a file for the cycle check: its resolved path, or nothing
// when it cannot be read (such a file adds no setting).
std::string fileIdentity(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? std::string() : resolved.string();
}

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
  std::string identity;
};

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
    if (read_.count(setting.value) != 0)
      throw RunFailure("Error: the parameter file \"" + setting.value +
                           "\" is given more than once (param=" + setting.value +
                           "). Each parameter file can be given only once.",
                       RunFailure::Stream::Err);
    reading.printedLines.push_back("Parsing file " + setting.value + " for options.");
    const std::optional<std::string> text = readParameterFile(setting);
    if (text)
      include(setting.value, *text);
    read_.insert(setting.value);
  }

  // The text of a parameter file, read from the descriptor whose kind was
  // checked (common/InputFile.h). A parameter file must be a regular file
  // that can be read: an empty name, a missing file, a folder, a device, a
  // named pipe, a socket or a file without read permission is refused, naming
  // the setting (and the file that holds it, for a nested one). A name
  // written with blanks that names no file reads as nothing, and is left to
  // the blank check, which says why the name was changed.
  std::optional<std::string> readParameterFile(const ParameterSetting& setting) const {
    const std::string where = open_.empty() ? "" : ", in " + open_.back().name;
    if (setting.value.empty())
      throw RunFailure(
          "Error: \"" + setting.key + "=\"" + (where.empty() ? "" : " (" + where.substr(2) + ")") +
              " names no parameter file: write the path of a file after \"" + setting.key + "=\".",
          RunFailure::Stream::Err);
    const std::string start = "Error: the parameter file \"" + setting.value + "\" (" +
                              setting.key + "=" + setting.value + where + ") ";
    InputFile file(setting.value);
    switch (file.getFault()) {
      case InputFault::None:
        break;
      case InputFault::Unreachable:
        if (setting.hadInnerBlank())
          return std::nullopt;
        throw RunFailure(start + "does not exist.", RunFailure::Stream::Err);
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
    try {
      return file.readAll();
    } catch (const std::system_error& e) {
      throw RunFailure(start + "cannot be read (" + std::strerror(e.code().value()) + ").",
                       RunFailure::Stream::Err);
    }
  }

  void include(const std::string& name, const std::string& text) {
    const std::string identity = fileIdentity(name);
    if (identity.empty())
      return;
    const auto open = std::find_if(open_.begin(), open_.end(), [&](const IncludedFile& file) {
      return file.identity == identity;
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
    open_.push_back({name, identity});
    expand(linesOf(text));
    open_.pop_back();
  }

  std::vector<IncludedFile> open_;  // the files being read, outermost first
  std::set<std::string> read_;      // the names of the files read in full
};

}  // namespace

ParameterReading readParameterSettings(const std::vector<std::string>& arguments) {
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
