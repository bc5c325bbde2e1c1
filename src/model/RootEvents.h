#ifndef TARNVEL_MODEL_ROOTEVENTS_H
#define TARNVEL_MODEL_ROOTEVENTS_H

#include <map>
#include <ostream>

#include "model/AllRoots.h"
#include <string>
#include <vector>

// A value map: names of the values that justified an event (test names, or
// "BP" + k for the supports of the conflicts a transfer resolves) to values,
// kept and printed in byte-wise key order.
using ValueMap = std::map<std::string, double>;

// The transfer events found under one rooting: per event its species group and
// its value map, plus free information lines (dead ends, depth limits).
class RootEvents {
 public:
  RootEvents() = default;
  explicit RootEvents(unsigned int numRoot) : numRoot(numRoot) {}

  std::vector<std::vector<std::string>> getHGTList() const { return rmSpLists; }
  std::vector<ValueMap> getResTestsHGT() const { return resTestsLists; }
  unsigned int getNumRoot() const { return numRoot; }
  bool hasEvents() const { return !rmSpLists.empty(); }
  bool hasInfo() const { return !infoLines.empty(); }

  void addEvent(const std::vector<std::string>& species, const ValueMap& values);
  // Throws bpp::Exception when the two lists differ in length; nothing is added then.
  void addMultiEvents(const std::vector<std::vector<std::string>>& species,
                      const std::vector<ValueMap>& values);
  void addInfo(const std::string& line);
  void addInfo(const std::vector<std::string>& lines);

  // The block of this rooting on standard output, and in `file` (emptied
  // first) when it is not empty. `tests` adds the count and value lines,
  // `names` the value names (with tests only), `info` the information lines.
  void printAllEvents(bool tests, bool names, bool info, const std::string& file) const;
  // The same block with `label` in the header in place of the root number.
  void printAllEventsMapRoots(unsigned int label, bool tests, bool names, bool info,
                              const std::string& file) const;
  // One event, its names and values on one line. Throws bpp::Exception for a
  // position that does not exist.
  void printEvent(int position, bool tests, bool names, const std::string& file) const;

  // The text of the block, header numbered `label`.
  std::string blockText(unsigned int label, bool tests, bool names, bool info) const;

 private:
  unsigned int numRoot = 0;
  std::vector<std::vector<std::string>> rmSpLists;
  std::vector<ValueMap> resTestsLists;
  std::vector<std::string> infoLines;
};

// The numbered rootings of a reference tree with the events recorded under
// each root number, and the events report. Copies share the tree.
class AllRootsEvents : public AllRoots {
 public:
  explicit AllRootsEvents(const PhyloTree& tree) : AllRoots(tree) {}

  // Records an event (counted once per root) or an information line (not
  // counted) under each root of the list, in list order.
  void addRootEvent(unsigned int root, const std::vector<std::string>& species,
                    const ValueMap& values);
  void addMultiRootsEvent(const std::vector<unsigned int>& roots,
                          const std::vector<std::string>& species, const ValueMap& values);
  void addRootInfo(unsigned int root, const std::string& line);
  void addMultiRootsInfo(const std::vector<unsigned int>& roots, const std::string& line);
  // Throw bpp::Exception when the two lists differ in length; nothing is recorded then.
  void addRootMultiEvents(unsigned int root, const std::vector<std::vector<std::string>>& species,
                          const std::vector<ValueMap>& values);
  void addMultiRootsMultiEvents(const std::vector<unsigned int>& roots,
                                const std::vector<std::vector<std::string>>& species,
                                const std::vector<ValueMap>& values);

  int getRootEventsNumber() const { return rootEventsNumber; }
  std::map<unsigned int, RootEvents> getRootsEvents() const { return rootsEvents; }

  // The block of one root; a root with nothing recorded prints as empty.
  void printRootEvents(unsigned int root, bool tests, bool names, bool info,
                       const std::string& file) const;
  // The blocks of the listed roots, all of them to standard output and, when
  // `file` is not empty, to that one file. "No events to print. " when no
  // event was recorded and no listed root holds an information line to show.
  void printMultiRootsEvents(const std::vector<unsigned int>& roots, bool tests, bool names,
                             bool info, const std::string& file) const;
  // The block of pruned root `root`, headed with `label`.
  void printRootEventsMapRoots(unsigned int root, unsigned int label, bool tests, bool names,
                               bool info, const std::string& file) const;
  // The blocks of unpruned roots `roots`, each showing the events of the
  // pruned root that `rootMap` gives it; a root without counterpart prints
  // as empty.
  void printMultiRootsEventsMapRoots(const std::map<unsigned int, unsigned int>& rootMap,
                                     const std::vector<unsigned int>& roots, bool tests,
                                     bool names, bool info, const std::string& file) const;

 private:
  RootEvents& entryOf(unsigned int root);
  // The block of `root` (empty when nothing was recorded), headed `label`.
  std::string blockOf(unsigned int root, unsigned int label, bool tests, bool names,
                      bool info) const;
  bool nothingToPrint(const std::vector<unsigned int>& roots, bool info) const;

  std::map<unsigned int, RootEvents> rootsEvents;
  int rootEventsNumber = 0;
};

// Writes `text` to standard output and, when `file` is not empty, to that file
// (created or emptied). A file that cannot be written ends the run.
void printToOutputAndFile(const std::string& text, const std::string& file);

#endif
