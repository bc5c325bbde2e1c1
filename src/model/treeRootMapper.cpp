#include "model/treeRootMapper.h"

#include <algorithm>
#include <set>

#include <Bpp/BppString.h>
#include <Bpp/Phyl/TreeTemplateTools.h>

#include "model/PhyloUtilities.h"
#include "model/RootMarkConstants.h"
#include "model/SequenceTypeConstants.h"

namespace {

using RootMap = std::map<unsigned int, unsigned int>;

std::string markOf(const bpp::Node* node) {
  if (!node->hasBranchProperty(RM))
    return std::string();
  const auto* mark = dynamic_cast<const bpp::BppString*>(node->getBranchProperty(RM));
  return mark == nullptr ? std::string() : mark->toSTL();
}

void markSubtree(bpp::Node* node, const std::set<std::string>& removed) {
  if (node->isLeaf()) {
    node->setBranchProperty(RM, removed.count(node->getName()) != 0 ? na_value : no_na_value);
    return;
  }
  size_t removedSons = 0;
  for (size_t i = 0; i < node->getNumberOfSons(); ++i) {
    markSubtree(node->getSon(i), removed);
    if (markOf(node->getSon(i)) == na)
      ++removedSons;
  }
  if (removedSons == 0)
    node->setBranchProperty(RM, no_na_value);
  else if (removedSons == node->getNumberOfSons())
    node->setBranchProperty(RM, na_value);
  else
    node->setBranchProperty(RM, anc_na_value);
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

// Looks up the first bipartition of a table with a side equal to a species list.
class SideFinder {
 public:
  explicit SideFinder(const SplitTable& table) : table_(table), index_(table) {}

  // As whichBipart: the first index, or NO_PRUNED_ROOT when none.
  unsigned int find(const std::vector<std::string>& names) const {
    SpeciesBitset bits;
    if (names.empty() || !table_.toBits(names, bits))
      return NO_PRUNED_ROOT;
    const int found = index_.findFirst(table_, bits);
    return found < 0 ? NO_PRUNED_ROOT : static_cast<unsigned int>(found);
  }

 private:
  const SplitTable& table_;
  SplitIndex index_;
};

std::set<std::string> asSet(const std::vector<std::string>& names) {
  return std::set<std::string>(names.begin(), names.end());
}

}  // namespace

void mapSupprSpEvent(bpp::Node* node, const std::vector<std::string>& removedSpecies) {
  markSubtree(node, asSet(removedSpecies));
}

void equivalRMAncRMNodes(const bpp::Node* node, RootMap& cladeMap) {
  if (markOf(node) == na_value.toSTL()) {
    std::vector<const bpp::Node*> neighbours;
    if (node->hasFather())
      neighbours.push_back(node->getFather());
    for (size_t i = 0; i < node->getNumberOfSons(); ++i)
      neighbours.push_back(node->getSon(i));
    for (const bpp::Node* neighbour : neighbours) {
      if (markOf(neighbour) == anc_na_value.toSTL()) {
        cladeMap[static_cast<unsigned int>(node->getId())] =
            static_cast<unsigned int>(neighbour->getId());
        break;
      }
    }
    return;
  }
  for (size_t i = 0; i < node->getNumberOfSons(); ++i)
    equivalRMAncRMNodes(node->getSon(i), cladeMap);
}

RootMap equivalRMAncRMNodes(const PhyloTree& markedTree, const std::vector<std::string>&,
                            const std::vector<std::string>& removedSpecies,
                            const SplitTable& fullList, const SplitTable& prunedList) {
  RootMap cladeMap;
  equivalRMAncRMNodes(markedTree.getRootNode(), cladeMap);
  const std::set<std::string> removed = asSet(removedSpecies);
  const SideFinder inFull(fullList);
  const SideFinder inPruned(prunedList);

  RootMap rootMap;
  for (const auto& clade : cladeMap) {
    const std::vector<std::string> attached =
        bpp::TreeTemplateTools::getLeavesNames(*markedTree.getNode(static_cast<int>(clade.second)));
    const unsigned int pruned = inPruned.find(withoutRemoved(attached, removed));
    const unsigned int above = inFull.find(attached);
    if (above != NO_PRUNED_ROOT)
      rootMap[above] = pruned;

    SpeciesBitset cladeBits;
    if (!fullList.toBits(bpp::TreeTemplateTools::getLeavesNames(
                             *markedTree.getNode(static_cast<int>(clade.first))),
                         cladeBits))
      continue;
    for (size_t j = 0; j < fullList.getNumberOfBipartitions(); ++j) {
      const SpeciesBitset& side0 = fullList.getSide0(j);
      if (side0.isSubsetOf(cladeBits) || side0.complement().isSubsetOf(cladeBits))
        rootMap[static_cast<unsigned int>(j)] = pruned;
    }
  }
  return rootMap;
}

RootMap treeRootMapper(const PhyloTree& fullTree, const PhyloTree& prunedTree,
                       const AllRootsEvents& fullEvents, const AllRootsEvents& prunedEvents,
                       const std::vector<unsigned int>& roots) {
  const SplitTable& fullList = fullEvents.getAllBiparts();
  const SplitTable& prunedList = prunedEvents.getAllBiparts();
  std::vector<std::string> prunedLeaves = prunedTree.getLeavesNames();
  std::sort(prunedLeaves.begin(), prunedLeaves.end());
  const std::set<std::string> kept = asSet(prunedLeaves);
  std::vector<std::string> fullLeaves = fullTree.getLeavesNames();
  std::sort(fullLeaves.begin(), fullLeaves.end());
  std::vector<std::string> removed;
  for (const std::string& name : asSet(fullLeaves))
    if (kept.count(name) == 0)
      removed.push_back(name);

  if (removed.empty() || prunedLeaves.empty()) {
    fullEvents.printMultiRootsEvents(roots, false, false, false, "");
    return RootMap();
  }

  // Rooted on a kept species, every removed clade is a clade of the copy.
  const PhyloTreePtr working = bppReRoot(fullTree, prunedLeaves.front());
  mapSupprSpEvent(working->getRootNode(), removed);
  RootMap rootMap = equivalRMAncRMNodes(*working, fullLeaves, removed, fullList, prunedList);

  const std::set<std::string> removedSet = asSet(removed);
  const SideFinder inPruned(prunedList);
  for (unsigned int i = 0; i < fullList.getNumberOfBipartitions(); ++i) {
    if (rootMap.count(i) != 0)
      continue;
    rootMap[i] = inPruned.find(withoutRemoved(fullList.getSides(i)[0], removedSet));
  }
  return rootMap;
}
