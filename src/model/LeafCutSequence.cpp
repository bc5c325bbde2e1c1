#include "model/LeafCutSequence.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <utility>

namespace tarnvel {

namespace {

// The support a node carries, when it is a number Bio++'s readers make.
const bpp::Number<double>* supportNumber(const bpp::Node& node) {
  return dynamic_cast<const bpp::Number<double>*>(
      node.getBranchProperty(bpp::TreeTools::BOOTSTRAP));
}

}  // namespace

std::unique_ptr<LeafCutSequence> LeafCutSequence::of(const PhyloTree& tree, bool keepSupports) {
  const std::vector<const bpp::Node*> nodes = tree.getNodes();
  for (const bpp::Node* node : nodes) {
    if (node->getNumberOfSons() == 1)
      return nullptr;
    if (node->getNumberOfSons() == 0 && (!node->hasFather() || !node->hasName()))
      return nullptr;
    for (const std::string& property : node->getBranchPropertyNames())
      if (property != bpp::TreeTools::BOOTSTRAP || supportNumber(*node) == nullptr)
        return nullptr;
  }
  std::unique_ptr<LeafCutSequence> sequence(new LeafCutSequence(tree));
  LeafCutSequence& cuts = *sequence;
  for (size_t slot = 0; slot < cuts.original_.size(); ++slot) {
    const bpp::Node& node = *cuts.original_[slot];
    if (node.hasDistanceToFather()) {
      cuts.hasLength_[slot] = 1;
      cuts.length_[slot] = node.getDistanceToFather();
    }
    if (keepSupports && node.hasBranchProperty(bpp::TreeTools::BOOTSTRAP)) {
      cuts.hasSupport_[slot] = 1;
      cuts.support_[slot] = supportNumber(node)->getValue();
    }
  }
  std::vector<int>& leaves = cuts.leavesByName_;
  std::sort(leaves.begin(), leaves.end(), [&cuts](int a, int b) {
    return cuts.original_[a]->getName() < cuts.original_[b]->getName();
  });
  cuts.rankOf_.reserve(leaves.size());
  for (size_t rank = 0; rank < leaves.size(); ++rank) {
    if (!cuts.rankOf_.emplace(cuts.original_[leaves[rank]]->getName(), rank).second)
      return nullptr;  // a name on two leaves
    cuts.ranksLeft_.insert(cuts.ranksLeft_.end(), rank);
  }
  return sequence;
}

LeafCutSequence::LeafCutSequence(const PhyloTree& tree) : tree_(tree) {
  // Sons before fathers, as Bio++ lists the nodes.
  const std::vector<const bpp::Node*> nodes = tree.getNodes();
  std::unordered_map<const bpp::Node*, int> slotOf;
  slotOf.reserve(nodes.size());
  for (const bpp::Node* node : nodes) {
    const int slot = addSlot(node);
    slotOf.emplace(node, slot);
    for (size_t i = 0; i < node->getNumberOfSons(); ++i) {
      const int son = slotOf.at(node->getSon(i));
      sons_[slot].push_back(son);
      father_[son] = slot;
    }
    if (node->getNumberOfSons() == 0)
      leavesByName_.push_back(slot);
  }
  root_ = slotOf.at(tree.getRootNode());
}

int LeafCutSequence::addSlot(const bpp::Node* original) {
  if (!freeSlots_.empty()) {
    const int slot = freeSlots_.back();
    freeSlots_.pop_back();
    original_[slot] = original;
    father_[slot] = -1;
    sons_[slot].clear();
    hasLength_[slot] = 0;
    hasSupport_[slot] = 0;
    return slot;
  }
  original_.push_back(original);
  father_.push_back(-1);
  sons_.emplace_back();
  hasLength_.push_back(0);
  length_.push_back(0.0);
  hasSupport_.push_back(0);
  support_.push_back(0.0);
  id_.push_back(0);
  return static_cast<int>(original_.size() - 1);
}

bool LeafCutSequence::hasLengthsOnAllOrNone() const {
  // Every node below the root, as hasLengthsOnAllOrNone counts them.
  size_t branches = 0;
  size_t withLength = 0;
  std::vector<int> pending{root_};
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    for (int son : sons_[node]) {
      ++branches;
      withLength += hasLength_[son] ? 1 : 0;
      pending.push_back(son);
    }
  }
  return withLength == 0 || withLength == branches;
}

int LeafCutSequence::firstLeafBelow(int node) const {
  while (!sons_[node].empty())
    node = sons_[node].front();
  return node;
}

int LeafCutSequence::nextLeafAfter(int leaf) const {
  for (int node = leaf; father_[node] >= 0; node = father_[node]) {
    const std::vector<int>& brothers = sons_[father_[node]];
    const auto next = std::find(brothers.begin(), brothers.end(), node) + 1;
    if (next != brothers.end())
      return firstLeafBelow(*next);
  }
  return -1;
}

// bpp::Node::removeSon and addSon: the son leaves its place, the new one goes
// last.
void LeafCutSequence::removeSon(int father, int son) {
  std::vector<int>& sons = sons_[father];
  sons.erase(std::find(sons.begin(), sons.end(), son));
  father_[son] = -1;
}

void LeafCutSequence::addSon(int father, int son) {
  sons_[father].push_back(son);
  father_[son] = father;
}

// bpp::TreeTemplate::unroot on a root with two sons.
void LeafCutSequence::unroot() {
  int first = sons_[root_][0];
  int second = sons_[root_][1];
  if (sons_[first].empty() && sons_[second].empty())
    return;  // a single branch stays rooted
  if (sons_[first].empty())
    std::swap(first, second);
  if (hasLength_[first]) {
    length_[second] = hasLength_[second] ? length_[first] + length_[second] : length_[first];
    hasLength_[second] = 1;
    hasLength_[first] = 0;
  }
  sons_[root_].clear();
  father_[first] = -1;
  father_[second] = -1;
  addSon(first, second);
  freeSlots_.push_back(root_);  // the old root is gone
  root_ = first;
}

// bpp::TreeTemplate::rootAt: each branch on the path from the root keeps its
// length and support, but a support the old root still carries stays on its
// first branch when that branch has none.
void LeafCutSequence::rootAt(int newRoot) {
  if (root_ == newRoot)
    return;
  if (isRooted())
    unroot();
  std::vector<int>& path = path_;
  path.clear();
  for (int node = newRoot; node >= 0; node = father_[node])
    path.push_back(node);
  std::reverse(path.begin(), path.end());
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const int upper = path[i];
    const int lower = path[i + 1];
    hasLength_[upper] = hasLength_[lower];
    length_[upper] = length_[lower];
    removeSon(upper, lower);
    addSon(lower, upper);
    if (hasSupport_[lower]) {
      hasSupport_[upper] = 1;
      support_[upper] = support_[lower];
    }
    hasSupport_[lower] = 0;
  }
  hasLength_[newRoot] = 0;
  hasSupport_[newRoot] = 0;
  root_ = newRoot;
}

// bpp::TreeTemplate::newOutGroup (without its search for a free id on an
// unrooted tree): the tree rooted on the branch above `outGroup`, a new root
// between the two halves of that branch.
void LeafCutSequence::newOutGroup(int outGroup) {
  if (root_ == outGroup)
    return;
  if (isRooted()) {
    const std::vector<int>& rootSons = sons_[root_];
    if (std::find(rootSons.begin(), rootSons.end(), outGroup) != rootSons.end())
      return;
    unroot();
  }
  rootAt(father_[outGroup]);
  const int oldRoot = root_;
  removeSon(oldRoot, outGroup);
  const int root = addSlot(nullptr);
  addSon(root, oldRoot);
  addSon(root, outGroup);
  root_ = root;
  if (hasLength_[outGroup]) {
    const double half = length_[outGroup] / 2.;
    length_[outGroup] = half;
    length_[oldRoot] = half;
    hasLength_[oldRoot] = 1;
  }
}

void LeafCutSequence::numberInPostOrder() {
  int next = 0;
  std::vector<std::pair<int, size_t>> pending{{root_, 0}};
  while (!pending.empty()) {
    std::pair<int, size_t>& top = pending.back();
    if (top.second < sons_[top.first].size()) {
      const int son = sons_[top.first][top.second++];
      pending.emplace_back(son, 0);
      continue;
    }
    id_[top.first] = next++;
    pending.pop_back();
  }
}

LeafCutSequence::Outcome LeafCutSequence::cut(const std::string& name, bool keepMaxBP, bool last) {
  const auto found = rankOf_.find(name);
  if (found == rankOf_.end())
    return Outcome::NoSuchLeaf;
  const size_t rank = found->second;
  const int leaf = leavesByName_[rank];

  // The first leaf of another name, in leaf order.
  int pivot = firstLeafBelow(root_);
  if (pivot == leaf)
    pivot = nextLeafAfter(leaf);
  if (pivot < 0)
    return Outcome::LeafBelowRoot;
  // A tree with a length on every branch or on none keeps that through every
  // re-rooting and cut, but for an unrooted tree without lengths whose root
  // carries one (which does not count), first re-rooted on a son of that
  // root: that son then keeps the length as its branch's. The first cut
  // leaves the tree rooted, and a rooted tree's root loses its length when a
  // re-rooting removes it; so a tree that passes the second check passes
  // every later one.
  if (cutsMade_ < 2 && !hasLengthsOnAllOrNone())
    return Outcome::PartialLengths;

  // Rooted on the alphabetically first leaf outside the pivot, then on the
  // pivot.
  const size_t pivotRank = rankOf_.at(original_[pivot]->getName());
  auto outside = ranksLeft_.begin();
  if (*outside == pivotRank)
    ++outside;
  newOutGroup(leavesByName_[*outside]);
  newOutGroup(pivot);
  if (last)
    numberInPostOrder();

  const int father = father_[leaf];
  if (father_[father] < 0)
    return Outcome::LeafBelowRoot;
  if (sons_[father].size() > 2) {
    removeSon(father, leaf);
  } else {
    const int grandfather = father_[father];
    const int brother = sons_[father][0] == leaf ? sons_[father][1] : sons_[father][0];
    const bool sumLengths = hasLength_[brother] && hasLength_[father];
    const double length = sumLengths ? length_[brother] + length_[father] : 0.0;
    if (keepMaxBP && hasSupport_[brother] && hasSupport_[father])
      support_[brother] = std::max(support_[brother], support_[father]);
    removeSon(father, leaf);
    removeSon(grandfather, father);
    removeSon(father, brother);
    addSon(grandfather, brother);
    if (sumLengths)
      length_[brother] = length;
  }
  rankOf_.erase(found);
  ranksLeft_.erase(rank);
  ++cutsMade_;
  return Outcome::Cut;
}

PhyloTreePtr LeafCutSequence::result() const {
  std::vector<bpp::Node*> made(original_.size(), nullptr);
  std::vector<std::pair<int, size_t>> pending{{root_, 0}};
  while (!pending.empty()) {
    std::pair<int, size_t>& top = pending.back();
    const int slot = top.first;
    if (top.second == 0) {
      bpp::Node* node =
          original_[slot] != nullptr ? new bpp::Node(*original_[slot]) : new bpp::Node();
      node->setId(id_[slot]);
      if (hasLength_[slot])
        node->setDistanceToFather(length_[slot]);
      else
        node->deleteDistanceToFather();
      if (hasSupport_[slot])
        node->setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(support_[slot]));
      else
        node->deleteBranchProperties();
      made[slot] = node;
      if (father_[slot] >= 0)
        made[father_[slot]]->addSon(node);
    }
    if (top.second < sons_[slot].size()) {
      const int son = sons_[slot][top.second++];
      pending.emplace_back(son, 0);
      continue;
    }
    pending.pop_back();
  }
  PhyloTreePtr tree(new PhyloTree(made[root_]));
  tree->setName(tree_.getName());
  return tree;
}

}  // namespace tarnvel
