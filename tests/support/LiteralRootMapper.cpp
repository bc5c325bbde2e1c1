/*
 * Maps each rooting of the full tree, by bipartition index, to the bipartition of the pruned tree
 * it becomes once the removed species are gone, or NO_PRUNED_ROOT. Rootings around removed clades
 * come from equivalRMAncRMNodes on a re-rooted, marked copy; every other index is matched by the
 * names of its side 0 without the removed species.
 */
#include "support/LiteralRootMapper.h"

#include <algorithm>
#include <set>
#include <string>

#include "model/PhyloUtilities.h"
#include "model/treeRootMapper.h"

namespace tarnvel_test {

namespace {

std::set<std::string> asSet(const std::vector<std::string>& names) {
  return std::set<std::string>(names.begin(), names.end());
}

// The names of `names` that are not in `removed`, in their order.
std::vector<std::string> withoutRemoved(const std::vector<std::string>& names,
                                        const std::set<std::string>& removed) {
  std::vector<std::string> kept;
  for (const std::string& name : names)
    if (removed.count(name) == 0)
      kept.push_back(name);
  return kept;
}

// The first bipartition of `table` with a side holding exactly `names`,
// NO_PRUNED_ROOT when none (or when `names` is empty).
unsigned int whichBipart(const SplitTable& table, const std::vector<std::string>& names) {
  if (names.empty())
    return NO_PRUNED_ROOT;
  // findSide answers with a negative index when no bipartition has that side.
  const int found = table.findSide(names);
  return found < 0 ? NO_PRUNED_ROOT : static_cast<unsigned int>(found);
}

}  // namespace

std::map<unsigned int, unsigned int> literalTreeRootMapper(const PhyloTree& fullTree,
                                                           const PhyloTree& prunedTree,
                                                           const AllRootsEvents& fullEvents,
                                                           const AllRootsEvents& prunedEvents,
                                                           const std::vector<unsigned int>& roots) {
  const SplitTable& fullList = fullEvents.getAllBiparts();
  const SplitTable& prunedList = prunedEvents.getAllBiparts();
  std::vector<std::string> prunedLeaves = prunedTree.getLeavesNames();
  std::sort(prunedLeaves.begin(), prunedLeaves.end());
  const std::set<std::string> kept = asSet(prunedLeaves);
  std::vector<std::string> fullLeaves = fullTree.getLeavesNames();
  std::sort(fullLeaves.begin(), fullLeaves.end());
  // Names go through a set, so each removed species appears once, in name order.
  std::vector<std::string> removed;
  for (const std::string& name : asSet(fullLeaves))
    if (kept.count(name) == 0)
      removed.push_back(name);

  // With nothing removed or nothing kept no map is built: the full tree's events are printed and
  // an empty map comes back.
  if (removed.empty() || prunedLeaves.empty()) {
    fullEvents.printMultiRootsEvents(roots, false, false, false, "");
    return {};
  }

  // Rooted on a kept species, every removed clade is a clade of the copy.
  const PhyloTreePtr working = bppReRoot(fullTree, prunedLeaves.front());
  mapSupprSpEvent(working->getRootNode(), removed);
  std::map<unsigned int, unsigned int> rootMap =
      equivalRMAncRMNodes(*working, fullLeaves, removed, fullList, prunedList);

  const std::set<std::string> removedSet = asSet(removed);
  // Indices set by equivalRMAncRMNodes keep their value. Side 0 {a, b, x} with x removed is looked
  // up as {a, b}; a side of removed species only becomes empty and maps to NO_PRUNED_ROOT.
  for (unsigned int i = 0; i < fullList.getNumberOfBipartitions(); ++i) {
    if (rootMap.count(i) != 0)
      continue;
    rootMap[i] = whichBipart(prunedList, withoutRemoved(fullList.getSides(i)[0], removedSet));
  }
  return rootMap;
}

}  // namespace tarnvel_test
