/*
 * Builds the transfer events report for each rooting. RootEvents keeps two parallel lists, species
 * groups and value maps, plus free information lines, and renders them as one text block whose
 * header carries a chosen label. AllRootsEvents maps root numbers to RootEvents entries created on
 * first use and keeps one event count across all roots. Every print builds its whole text first
 * and then hands it to printToOutputAndFile, so each call writes its file once.
 */
#include "model/RootEvents.h"

#include <iostream>
#include <sstream>

#include <Bpp/Exceptions.h>

#include "common/AtomicFile.h"
#include "model/MiscUtilities.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"

namespace {

// Value names then values, each followed by a tab; values in the stream's
// default format (six significant digits, %g style).
void writeNames(std::ostream& out, const ValueMap& values) {
  for (const auto& entry : values)
    out << entry.first << '\t';
}

void writeValues(std::ostream& out, const ValueMap& values) {
  // The prefix is written even for an empty map, giving a bare "Bps : " line.
  out << "Bps : ";
  for (const auto& entry : values)
    out << entry.second << '\t';
}

}  // namespace

void printToOutputAndFile(const std::string& text, const std::string& file) {
  // The flush happens before the file write, so the text is already shown if writing then throws.
  std::cout << text << std::flush;
  if (file.empty())
    return;
  try {
    // The file is replaced as a whole on each call, so several prints to the same name keep only
    // the last one; multi-root prints therefore join their blocks into one text before this call.
    tarnvel::writeFileAtomically(file, text);
  } catch (const tarnvel::AtomicFileError&) {
    throw tarnvel::RunFailure("Error: could not write the file \"" + file + "\".");
  }
}

void RootEvents::addEvent(const std::vector<std::string>& species, const ValueMap& values) {
  // Both vectors always grow together, so index k names the same event in each; blockText and
  // printEvent rely on this.
  rmSpLists.push_back(species);
  resTestsLists.push_back(values);
}

void RootEvents::addMultiEvents(const std::vector<std::vector<std::string>>& species,
                                const std::vector<ValueMap>& values) {
  // The check runs before any addEvent, so a mismatch leaves the lists unchanged.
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
  // With tests on, names off and two events, the block has the header, "Nb of transfers : 2", then
  // for each event a Stat_Dis_Sp line and a "Bps : v1\tv2\t" line.
  for (size_t k = 0; k < rmSpLists.size(); ++k) {
    out << "Stat_Dis_Sp : " << joinedText(rmSpLists[k]) << '\n';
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
  // The negative case is tested first, so the cast to size_t never turns -1 into a huge index.
  if (position < 0 || static_cast<size_t>(position) >= rmSpLists.size())
    throw bpp::Exception("RootEvents::PrintResTest : this step \"pos\" does not exist.");
  std::ostringstream out;
  out << "===== Root " << numRoot << " EVENT " << position << " =====\n";
  out << "Stat_Dis_Sp : " << joinedText(rmSpLists[position]) << '\n';
  if (tests) {
    // There is no newline after the names, so here the names and values share one line, unlike in
    // blockText.
    if (names)
      writeNames(out, resTestsLists[position]);
    writeValues(out, resTestsLists[position]);
    out << '\n';
  }
  printToOutputAndFile(out.str(), file);
}

namespace {

const char* const MULTI_EVENTS_SIZE_MISMATCH =
    "AllRootEvents::addRootMultiEvents : rm_sp_list and res_tests_list have not the same size.";

const char* const NO_EVENTS = "No events to print. \n";

}  // namespace

RootEvents& AllRootsEvents::entryOf(unsigned int root) {
  auto found = rootsEvents.find(root);
  // The entry is built with its own root number, so its numRoot always equals its key.
  if (found == rootsEvents.end())
    found = rootsEvents.emplace(root, RootEvents(root)).first;
  return found->second;
}

void AllRootsEvents::addRootEvent(unsigned int root, const std::vector<std::string>& species,
                                  const ValueMap& values) {
  entryOf(root).addEvent(species, values);
  // The count grows once per root, so an event added under three roots counts three.
  ++rootEventsNumber;
}

void AllRootsEvents::addMultiRootsEvent(const std::vector<unsigned int>& roots,
                                        const std::vector<std::string>& species,
                                        const ValueMap& values) {
  for (unsigned int root : roots)
    addRootEvent(root, species, values);
}

void AllRootsEvents::addRootInfo(unsigned int root, const std::string& line) {
  entryOf(root).addInfo(line);
}

void AllRootsEvents::addMultiRootsInfo(const std::vector<unsigned int>& roots,
                                       const std::string& line) {
  for (unsigned int root : roots)
    addRootInfo(root, line);
}

void AllRootsEvents::addRootMultiEvents(unsigned int root,
                                        const std::vector<std::vector<std::string>>& species,
                                        const std::vector<ValueMap>& values) {
  // Wrapping the root in a one-item list reuses the size check and loop of the multi-root form.
  addMultiRootsMultiEvents({root}, species, values);
}

void AllRootsEvents::addMultiRootsMultiEvents(const std::vector<unsigned int>& roots,
                                              const std::vector<std::vector<std::string>>& species,
                                              const std::vector<ValueMap>& values) {
  // Checked before the loops, so nothing is recorded and nothing is counted on a mismatch.
  if (species.size() != values.size())
    throw bpp::Exception(MULTI_EVENTS_SIZE_MISMATCH);
  for (unsigned int root : roots)
    for (size_t k = 0; k < species.size(); ++k)
      addRootEvent(root, species[k], values[k]);
}

std::string AllRootsEvents::blockOf(unsigned int root, unsigned int label, bool tests,
                                    bool names, bool info) const {
  const auto found = rootsEvents.find(root);
  if (found == rootsEvents.end())
    return RootEvents(root).blockText(label, tests, names, info);
  return found->second.blockText(label, tests, names, info);
}

// A search that recorded no event may still have recorded why (a dead end,
// a depth limit): those lines are shown rather than a bare "nothing found".
bool AllRootsEvents::nothingToPrint(const std::vector<unsigned int>& roots, bool info) const {
  // The count covers every root, not only the listed ones, so one event anywhere means the listed
  // roots print even when they hold nothing.
  if (rootEventsNumber > 0)
    return false;
  if (!info)
    return true;
  for (unsigned int root : roots) {
    const auto found = rootsEvents.find(root);
    if (found != rootsEvents.end() && found->second.hasInfo())
      return false;
  }
  return true;
}

void AllRootsEvents::printRootEvents(unsigned int root, bool tests, bool names, bool info,
                                     const std::string& file) const {
  printToOutputAndFile(blockOf(root, root, tests, names, info), file);
}

void AllRootsEvents::printMultiRootsEvents(const std::vector<unsigned int>& roots, bool tests,
                                           bool names, bool info,
                                           const std::string& file) const {
  if (nothingToPrint(roots, info)) {
    std::cout << NO_EVENTS << std::flush;
    return;
  }
  std::string report;
  for (unsigned int root : roots)
    report += blockOf(root, root, tests, names, info);
  printToOutputAndFile(report, file);
}

void AllRootsEvents::printRootEventsMapRoots(unsigned int root, unsigned int label, bool tests,
                                             bool names, bool info,
                                             const std::string& file) const {
  printToOutputAndFile(blockOf(root, label, tests, names, info), file);
}

void AllRootsEvents::printMultiRootsEventsMapRoots(
    const std::map<unsigned int, unsigned int>& rootMap, const std::vector<unsigned int>& roots,
    bool tests, bool names, bool info, const std::string& file) const {
  std::vector<unsigned int> mapped;
  // The pruned counterparts serve only the information check; roots without a counterpart are
  // dropped here.
  for (unsigned int root : roots) {
    const auto found = rootMap.find(root);
    if (found != rootMap.end())
      mapped.push_back(found->second);
  }
  if (nothingToPrint(mapped, info)) {
    std::cout << NO_EVENTS << std::flush;
    return;
  }
  std::string report;
  for (unsigned int root : roots) {
    const auto found = rootMap.find(root);
    // A root without a counterpart prints an empty block labelled with its own number, and a
    // mapped root shows its pruned root's events under the unpruned number.
    report += found == rootMap.end() ? RootEvents(root).blockText(root, tests, names, info)
                                     : blockOf(found->second, root, tests, names, info);
  }
  printToOutputAndFile(report, file);
}
