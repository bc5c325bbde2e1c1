#include "tf/TextFiles.h"

#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"
#include "tf/TfFailure.h"

namespace tf {

std::string readTextFile(const std::string& path, const std::string& what, size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw TfFailure("cannot read the " + what + " " + path);
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > maxBytes)
      throw TfFailure("the " + what + " " + path + " is longer than " + std::to_string(maxBytes) +
                      " bytes");
  }
  if (in.bad())
    throw TfFailure("cannot read the " + what + " " + path);
  return text;
}

std::string readTextFileIfAny(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in)
    text << in.rdbuf();
  return text.str();
}

// Written under a temporary name and renamed into place, so that a run cut
// short leaves no half-written report or tree under the name asked for.
void writeTextFile(const std::string& path, const std::string& text) {
  try {
    tarnvel::writeFileAtomically(path, text);
  } catch (const tarnvel::AtomicFileError&) {
    throw TfFailure("cannot write " + path);
  }
}

}  // namespace tf
