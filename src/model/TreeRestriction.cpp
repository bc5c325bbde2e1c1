#include "model/TreeRestriction.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <unordered_set>

#include "model/PhyloUtilities.h"
#include "model/SplitTable.h"

namespace {

// The length and support of a branch, or of a chain of branches merged into one.
struct Branch {
  bool hasLength = false;
  double length = 0.0;
  bool hasSupport = false;
  double support = 0.0;
};

Branch branchAbove(const bpp::Node& node) {
  Branch branch;
  if (node.hasDistanceToFather()) {
    branch.hasLength = true;
    branch.length = node.getDistanceToFather();
  }
  if (node.hasBranchProperty(bpp::TreeTools::BOOTSTRAP)) {
    const auto* value = dynamic_cast<const bpp::Number<double>*>(
        node.getBranchProperty(bpp::TreeTools::BOOTSTRAP));
    if (value != nullptr) {
      branch.hasSupport = true;
      branch.support = value->getValue();
    }
  }
  return branch;
}

// The branch made of `lower` and the branch above it, as cutLeave merges a
// brother with its father: lengths summed when both have one, the larger
// support when both have one; otherwise the lower branch's own values.
Branch merge(const Branch& lower, const Branch& upper) {
  Branch merged = lower;
  if (lower.hasLength && upper.hasLength)
    merged.length = lower.length + upper.length;
  if (lower.hasSupport && upper.hasSupport)
    merged.support = std::max(lower.support, upper.support);
  return merged;
}

void setBranch(bpp::Node& node, const Branch& branch) {
  if (branch.hasLength)
    node.setDistanceToFather(branch.length);
  else if (node.hasDistanceToFather())
    node.deleteDistanceToFather();
  if (branch.hasSupport)
    node.setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(branch.support));
  else if (node.hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
    node.deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
}

// Builds the restricted copy of a tree; every node it makes is deleted again
// unless the caller takes the root.
class Restriction {
 public:
  explicit Restriction(const std::unordered_set<std::string>& cut) : cut_(cut) {}
  ~Restriction() {
    if (!done_)
      for (bpp::Node* node : made_)
        delete node;
  }
  Restriction(const Restriction&) = delete;
  Restriction& operator=(const Restriction&) = delete;

  // The copy of the subtree below `node` without the cut leaves, null when
  // none is left; `above` receives the branch from the copy's top up to the
  // branch above `node` included. A node left with one son is merged into it.
  // `own`, when given, stands for the node's own branch.
  bpp::Node* below(const bpp::Node& node, Branch& above, const Branch* own = nullptr) {
    if (node.getNumberOfSons() == 0) {
      if (node.hasName() && cut_.count(node.getName()) != 0) {
        met_.insert(node.getName());
        return nullptr;
      }
      above = own != nullptr ? *own : branchAbove(node);
      return copyOf(node);
    }
    std::vector<std::pair<bpp::Node*, Branch>> kept;
    for (size_t i = 0; i < node.getNumberOfSons(); ++i) {
      Branch branch;
      if (bpp::Node* son = below(*node.getSon(i), branch))
        kept.emplace_back(son, branch);
    }
    return joined(node, own != nullptr ? *own : branchAbove(node), kept, above);
  }

  // below() of the root of a rooted tree as Bio++'s unroot() leaves it: its
  // first son that is not a leaf becomes the root, without a length, the other
  // son hanging last below it with the two root branches' lengths summed (or
  // the first one's alone when only it has one).
  bpp::Node* belowUnrooted(const bpp::Node& root) {
    const bpp::Node* top = root.getSon(0);
    const bpp::Node* other = root.getSon(1);
    if (top->getNumberOfSons() == 0)
      std::swap(top, other);
    Branch otherBranch = branchAbove(*other);
    if (top->hasDistanceToFather()) {
      otherBranch.length = top->getDistanceToFather() +
                           (other->hasDistanceToFather() ? other->getDistanceToFather() : 0.0);
      otherBranch.hasLength = true;
    }
    Branch topBranch = branchAbove(*top);
    topBranch.hasLength = false;
    topBranch.length = 0.0;
    std::vector<std::pair<bpp::Node*, Branch>> kept;
    for (size_t i = 0; i < top->getNumberOfSons(); ++i) {
      Branch branch;
      if (bpp::Node* son = below(*top->getSon(i), branch))
        kept.emplace_back(son, branch);
    }
    Branch branch;
    if (bpp::Node* son = below(*other, branch, &otherBranch))
      kept.emplace_back(son, branch);
    Branch unused;
    return joined(*top, topBranch, kept, unused);
  }

  // The cut leaves met so far, each once.
  const std::unordered_set<std::string>& met() const { return met_; }

  // A root with two sons is merged away: the other son hangs below an
  // internal one, their two branches joined into one.
  bpp::Node* unrootedTop(bpp::Node* top) {
    if (top->getNumberOfSons() != 2)
      return top;
    bpp::Node* first = top->getSon(0);
    bpp::Node* second = top->getSon(1);
    if (first->getNumberOfSons() == 0)
      std::swap(first, second);
    const Branch joined = merge(branchAbove(*second), branchAbove(*first));
    top->removeSons();
    setBranch(*second, joined);
    first->addSon(second);
    first->removeFather();
    setBranch(*first, Branch());
    made_.erase(std::find(made_.begin(), made_.end(), top));
    delete top;
    return first;
  }

  void release() { done_ = true; }

 private:
  // The copy of `node` over the copies of its sons kept (with their
  // branches), or the one son kept merged with the node's branch, or null.
  bpp::Node* joined(const bpp::Node& node, const Branch& ownBranch,
                    std::vector<std::pair<bpp::Node*, Branch>>& kept, Branch& above) {
    if (kept.empty())
      return nullptr;
    if (kept.size() == 1) {
      above = merge(kept[0].second, ownBranch);
      return kept[0].first;
    }
    bpp::Node* copy = copyOf(node);
    for (auto& son : kept) {
      setBranch(*son.first, son.second);
      copy->addSon(son.first);
    }
    above = ownBranch;
    return copy;
  }

  bpp::Node* copyOf(const bpp::Node& node) {
    bpp::Node* copy = new bpp::Node(node);  // name and properties, no father or sons
    made_.push_back(copy);
    return copy;
  }

  const std::unordered_set<std::string>& cut_;
  std::unordered_set<std::string> met_;
  std::vector<bpp::Node*> made_;
  bool done_ = false;
};

}  // namespace

PhyloTreePtr cutLeavesUnrooted(const PhyloTree& tree, const std::vector<std::string>& names) {
  if (names.empty())
    return PhyloTreePtr(tree.clone());
  const std::unordered_set<std::string> cut(names.begin(), names.end());
  // A name that is no leaf: Bio++'s exception for the first such name.
  const auto refuseNamesNotMet = [&tree, &names](const std::unordered_set<std::string>& met) {
    for (const std::string& name : names)
      if (met.count(name) == 0)
        tree.getLeafId(name);
  };
  if (tree.getNumberOfLeaves() < cut.size() + 3) {
    std::unordered_set<std::string> leaves;
    for (const bpp::Node* leaf : tree.getLeaves())
      leaves.insert(leaf->getName());
    refuseNamesNotMet(leaves);
    if (leaves.size() < cut.size() + 3)
      return cutLeaves(tree, names, false);
  }

  // The copy is made from the tree as it is; the two root branches of a
  // rooted tree make one branch, as the first re-rooting of cutLeaves makes
  // them.
  Restriction restriction(cut);
  Branch unused;
  bpp::Node* top = tree.isRooted() ? restriction.belowUnrooted(*tree.getRootNode())
                                   : restriction.below(*tree.getRootNode(), unused);
  if (restriction.met().size() < cut.size())
    refuseNamesNotMet(restriction.met());
  top = restriction.unrootedTop(top);
  setBranch(*top, Branch());
  PhyloTreePtr result(new PhyloTree(top));
  restriction.release();
  result->resetNodesId();
  return result;
}

bool haveSameUnrootedTopology(const TreeSplits& first, const TreeSplits& second) {
  if (first.table.getElementNames() != second.table.getElementNames())
    return false;
  // The non-trivial splits of each tree, each once, in canonical form.
  const auto splitSet = [](const SplitTable& table) {
    const size_t n = table.getElementNames().size();
    std::unordered_set<SpeciesBitset, SpeciesBitsetHash> splits;
    for (size_t i = 0; i < table.getNumberOfBipartitions(); ++i) {
      const SpeciesBitset& side = table.getSide0(i);
      const size_t count = side.count();
      if (count > 1 && count + 1 < n)
        splits.insert(side.canonical());
    }
    return splits;
  };
  return splitSet(first.table) == splitSet(second.table);
}

bool haveSameUnrootedTopology(const PhyloTree& first, const PhyloTree& second) {
  std::vector<std::string> names1 = leafNamesBelow(*first.getRootNode());
  std::vector<std::string> names2 = leafNamesBelow(*second.getRootNode());
  std::sort(names1.begin(), names1.end());
  std::sort(names2.begin(), names2.end());
  if (names1 != names2)
    return false;
  return haveSameUnrootedTopology(computeTreeSplits(first), computeTreeSplits(second));
}
