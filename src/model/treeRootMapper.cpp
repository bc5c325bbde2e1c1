#include "model/treeRootMapper.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

namespace {

constexpr int NONE = -1;

// The full tree as numbers, seen from one of its kept leaves (the anchor):
// each node's neighbour towards the anchor ("above") and the kept species on
// its far side ("below"). Rooted on the anchor's branch, as the literal
// mapping roots its working copy, the tree has the same fathers and sons but
// for the root it adds there.
class AnchoredTree {
 public:
  AnchoredTree(const PhyloTree& tree, const std::unordered_set<std::string>& kept,
               const std::string& anchorName) {
    // The nodes, fathers before sons, and each node's neighbours.
    std::vector<std::pair<const bpp::Node*, int>> pending{{tree.getRootNode(), NONE}};
    std::vector<int> father;
    while (!pending.empty()) {
      const bpp::Node* node = pending.back().first;
      const int index = static_cast<int>(nodes_.size());
      father.push_back(pending.back().second);
      pending.pop_back();
      nodes_.push_back(node);
      indexOf_.emplace(node, index);
      for (size_t i = node->getNumberOfSons(); i > 0; --i)
        pending.push_back({node->getSon(i - 1), index});
    }
    const size_t count = nodes_.size();
    neighbourStart_.assign(count + 1, 0);
    for (size_t k = 0; k < count; ++k)
      if (father[k] != NONE) {
        ++neighbourStart_[k + 1];
        ++neighbourStart_[static_cast<size_t>(father[k]) + 1];
      }
    for (size_t k = 0; k < count; ++k)
      neighbourStart_[k + 1] += neighbourStart_[k];
    neighbours_.resize(neighbourStart_[count]);
    std::vector<size_t> filled(neighbourStart_.begin(), neighbourStart_.end() - 1);
    for (size_t k = 0; k < count; ++k)
      if (father[k] != NONE) {
        neighbours_[filled[k]++] = father[k];
        neighbours_[filled[static_cast<size_t>(father[k])]++] = static_cast<int>(k);
      }

    keptLeaf_.assign(count, false);
    for (size_t k = 0; k < count; ++k) {
      const bpp::Node* node = nodes_[k];
      if (node->getNumberOfSons() != 0)
        continue;
      keptLeaf_[k] = kept.count(node->getName()) != 0;
      if (anchor_ == NONE && node->getName() == anchorName)
        anchor_ = static_cast<int>(k);
    }

    // Fathers towards the anchor, then the kept species below each node.
    above_.assign(count, NONE);
    order_.reserve(count);
    std::vector<int> stack{anchor_};
    while (!stack.empty()) {
      const int node = stack.back();
      stack.pop_back();
      order_.push_back(node);
      forEachSon(node, [&](int son) {
        above_[static_cast<size_t>(son)] = node;
        stack.push_back(son);
      });
    }
    keptBelow_.assign(count, 0);
    for (size_t i = order_.size(); i > 0; --i) {
      const int node = order_[i - 1];
      if (keptLeaf_[static_cast<size_t>(node)])
        ++keptBelow_[static_cast<size_t>(node)];
      if (above_[static_cast<size_t>(node)] != NONE)
        keptBelow_[static_cast<size_t>(above_[static_cast<size_t>(node)])] +=
            keptBelow_[static_cast<size_t>(node)];
    }
  }

  int anchor() const { return anchor_; }
  int indexOf(const bpp::Node* node) const { return indexOf_.at(node); }
  const bpp::Node* node(int index) const { return nodes_[static_cast<size_t>(index)]; }
  int above(int index) const { return above_[static_cast<size_t>(index)]; }
  size_t keptBelow(int index) const { return keptBelow_[static_cast<size_t>(index)]; }
  bool isKeptLeaf(int index) const { return keptLeaf_[static_cast<size_t>(index)]; }
  // Every node, each before the nodes below it.
  const std::vector<int>& order() const { return order_; }

  template <typename Visit>
  void forEachSon(int index, Visit visit) const {
    const size_t k = static_cast<size_t>(index);
    for (size_t i = neighbourStart_[k]; i < neighbourStart_[k + 1]; ++i)
      if (neighbours_[i] != above_[k])
        visit(neighbours_[i]);
  }

 private:
  std::vector<const bpp::Node*> nodes_;
  std::unordered_map<const bpp::Node*, int> indexOf_;
  std::vector<size_t> neighbourStart_;
  std::vector<int> neighbours_;
  std::vector<bool> keptLeaf_;
  int anchor_ = NONE;
  std::vector<int> above_;
  std::vector<int> order_;
  std::vector<size_t> keptBelow_;
};

// For every node of `tree` with kept species below, the node whose kept
// species stand for it in the pruned tree: the node itself when it is a kept
// leaf or has kept species below two sons or more, else that of its only son
// with kept species. The anchor stands for every kept species.
std::vector<int> representatives(const AnchoredTree& tree) {
  std::vector<int> rep(tree.order().size(), NONE);
  for (size_t i = tree.order().size(); i > 0; --i) {
    const int node = tree.order()[i - 1];
    if (tree.keptBelow(node) == 0)
      continue;
    int keptSon = NONE;
    size_t keptSons = 0;
    tree.forEachSon(node, [&](int son) {
      if (tree.keptBelow(son) != 0) {
        keptSon = son;
        ++keptSons;
      }
    });
    const bool own = node == tree.anchor() || tree.isKeptLeaf(node) || keptSons != 1;
    rep[static_cast<size_t>(node)] = own ? node : rep[static_cast<size_t>(keptSon)];
  }
  return rep;
}

// The pruned root number of the kept species below each representative
// (the first pruned bipartition with a side holding exactly them), as bit
// sets over the pruned tree's species built sons first. The son with the
// most kept species is taken first and its set grows into its father's, so
// that only O(log k) sets are held at once.
std::vector<unsigned int> prunedRootsOfRepresentatives(const AnchoredTree& tree,
                                                       const std::vector<int>& rep,
                                                       const SplitTable& prunedList) {
  std::unordered_map<std::string, size_t> positions;
  const std::vector<std::string>& prunedNames = prunedList.getElementNames();
  for (size_t p = 0; p < prunedNames.size(); ++p)
    positions.emplace(prunedNames[p], p);
  const SplitIndex index(prunedList);

  std::vector<unsigned int> found(rep.size(), NO_PRUNED_ROOT);
  struct Frame {
    int node;
    std::vector<int> sons;  // those with kept species below, the one with most first
    size_t next;
    SpeciesBitset kept;  // of the sons done
    bool hasKept;
  };
  const auto frameOf = [&tree](int node) {
    Frame frame{node, {}, 0, SpeciesBitset(), false};
    tree.forEachSon(node, [&](int son) {
      if (tree.keptBelow(son) != 0)
        frame.sons.push_back(son);
    });
    for (size_t i = 1; i < frame.sons.size(); ++i)
      if (tree.keptBelow(frame.sons[i]) > tree.keptBelow(frame.sons[0]))
        std::swap(frame.sons[0], frame.sons[i]);
    return frame;
  };
  std::vector<Frame> path;
  path.push_back(frameOf(tree.anchor()));
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next < frame.sons.size()) {
      const int son = frame.sons[frame.next++];
      path.push_back(frameOf(son));
      continue;
    }
    Frame done = std::move(frame);
    path.pop_back();
    if (!done.hasKept)
      done.kept = SpeciesBitset(prunedNames.size());
    if (tree.isKeptLeaf(done.node))
      done.kept.set(positions.at(tree.node(done.node)->getName()));
    if (rep[static_cast<size_t>(done.node)] == done.node) {
      const int first = index.findFirst(prunedList, done.kept);
      found[static_cast<size_t>(done.node)] =
          first < 0 ? NO_PRUNED_ROOT : static_cast<unsigned int>(first);
    }
    if (path.empty())
      break;
    Frame& father = path.back();
    if (father.hasKept) {
      father.kept |= done.kept;
    } else {
      father.kept = std::move(done.kept);
      father.hasKept = true;
    }
  }
  return found;
}

}  // namespace

RootMap treeRootMapper(const PhyloTree& fullTree, const PhyloTree& prunedTree,
                       const AllRootsEvents& fullEvents, const AllRootsEvents& prunedEvents,
                       const std::vector<unsigned int>& roots) {
  std::vector<std::string> prunedLeaves = prunedTree.getLeavesNames();
  std::sort(prunedLeaves.begin(), prunedLeaves.end());
  const std::unordered_set<std::string> kept(prunedLeaves.begin(), prunedLeaves.end());
  bool anyRemoved = false;
  bool anchorFound = false;
  for (const std::string& name : fullTree.getLeavesNames()) {
    anyRemoved = anyRemoved || kept.count(name) == 0;
    anchorFound = anchorFound || (!prunedLeaves.empty() && name == prunedLeaves.front());
  }
  if (!anyRemoved || prunedLeaves.empty()) {
    fullEvents.printMultiRootsEvents(roots, false, false, false, "");
    return RootMap();
  }
  // The anchor is the first kept species by name. A tree that cannot be
  // rooted there is refused as re-rooting it refuses it.
  const std::string& anchorName = prunedLeaves.front();
  if (!anchorFound || !hasLengthsOnAllOrNone(fullTree))
    bppReRoot(fullTree, anchorName);

  // A rooting maps to the rooting of the pruned tree with the same split of
  // the kept species; a rooting whose far side from the anchor holds none of
  // them (inside or above a removed clade) to that of the first branch
  // towards the anchor whose far side holds some (the branch the removed
  // clade's branches merge into), or to the kept species as a whole when no
  // branch does. Either way the kept species on the far side of one node
  // (its representative's) are looked up.
  const TreeBranches branches(fullTree);
  const AnchoredTree tree(fullTree, kept, anchorName);
  const std::vector<int> rep = representatives(tree);
  std::vector<int> target(tree.order().size(), NONE);
  for (int node : tree.order()) {
    const int above = tree.above(node);
    target[static_cast<size_t>(node)] =
        above == NONE || tree.keptBelow(node) != 0 ? node : target[static_cast<size_t>(above)];
  }
  const std::vector<unsigned int> found =
      prunedRootsOfRepresentatives(tree, rep, prunedEvents.getAllBiparts());

  RootMap rootMap;
  for (size_t i = 0; i < branches.getNumberOfBipartitions(); ++i) {
    const int below = tree.indexOf(branches.getNode(i));
    const int father = tree.indexOf(branches.getNode(i)->getFather());
    const int far = tree.above(below) == father ? below : father;
    const int stand = rep[static_cast<size_t>(target[static_cast<size_t>(far)])];
    rootMap.emplace_hint(rootMap.end(), static_cast<unsigned int>(i),
                         found[static_cast<size_t>(stand)]);
  }
  return rootMap;
}
