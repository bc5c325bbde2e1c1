#include "model/RootEvents.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include <Bpp/Exceptions.h>

#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"

namespace {

std::string joinedBySpaces(const std::vector<std::string>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      joined += ' ';
    joined += names[i];
  }
  return joined;
}

// Value names then values, each followed by a tab; values in the stream's
// default format (six significant digits, %g style).
void writeNames(std::ostream& out, const ValueMap& values) {
  for (const auto& entry : values)
    out << entry.first << '\t';
}

void writeValues(std::ostream& out, const ValueMap& values) {
  out << "Bps : ";
  for (const auto& entry : values)
    out << entry.second << '\t';
}

}  // namespace

void printToOutputAndFile(const std::string& text, const std::string& file) {
  std::cout << text << std::flush;
  if (file.empty())
    return;
  std::ofstream out(file.c_str(), std::ios::out | std::ios::trunc);
  out << text;
  out.close();
  if (!out)
    throw tarnvel::RunFailure("Error: could not write the file \"" + file + "\".");
}

void RootEvents::addEvent(const std::vector<std::string>& species, const ValueMap& values) {
  rmSpLists.push_back(species);
  resTestsLists.push_back(values);
}

void RootEvents::addMultiEvents(const std::vector<std::vector<std::string>>& species,
                                const std::vector<ValueMap>& values) {
  if (species.size() != values.size())
    throw bpp::Exception(
        "RootEvents::addMultiEvents : rm_sp_list and res_tests_list have not the same size.");
  for (size_t i = 0; i < species.size(); ++i)
    addEvent(species[i], values[i]);
}

void RootEvents::addInfo(const std::string& line) { infoLines.push_back(line); }

void RootEvents::addInfo(const std::vector<std::string>& lines) {
  infoLines.insert(infoLines.end(), lines.begin(), lines.end());
}

std::string RootEvents::blockText(unsigned int label, bool tests, bool names, bool info) const {
  std::ostringstream out;
  out << "===== Root " << label << " EVENTS =====\n";
  if (info)
    for (const std::string& line : infoLines)
      out << "*** " << line << '\n';
  if (tests)
    out << "Nb of transfers : " << rmSpLists.size() << '\n';
  for (size_t k = 0; k < rmSpLists.size(); ++k) {
    out << "Stat_Dis_Sp : " << joinedBySpaces(rmSpLists[k]) << '\n';
    if (tests && names) {
      writeNames(out, resTestsLists[k]);
      out << '\n';
    }
    if (tests) {
      writeValues(out, resTestsLists[k]);
      out << '\n';
    }
  }
  return out.str();
}

void RootEvents::printAllEvents(bool tests, bool names, bool info,
                                const std::string& file) const {
  printToOutputAndFile(blockText(numRoot, tests, names, info), file);
}

void RootEvents::printAllEventsMapRoots(unsigned int label, bool tests, bool names, bool info,
                                        const std::string& file) const {
  printToOutputAndFile(blockText(label, tests, names, info), file);
}

void RootEvents::printEvent(int position, bool tests, bool names,
                            const std::string& file) const {
  if (position < 0 || static_cast<size_t>(position) >= rmSpLists.size())
    throw bpp::Exception("RootEvents::PrintResTest : this step \"pos\" does not exist.");
  std::ostringstream out;
  out << "===== Root " << numRoot << " EVENT " << position << " =====\n";
  out << "Stat_Dis_Sp : " << joinedBySpaces(rmSpLists[position]) << '\n';
  if (tests) {
    if (names)
      writeNames(out, resTestsLists[position]);
    writeValues(out, resTestsLists[position]);
    out << '\n';
  }
  printToOutputAndFile(out.str(), file);
}
