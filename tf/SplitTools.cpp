#include "tf/SplitTools.h"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>

#include "tf/TfFailure.h"

namespace tf {

namespace {

// The leaves on one side of a branch, by index in the sorted names, taken on
// the side without the first name so that both sides of a branch give one key.
using Split = std::vector<bool>;

bool isLeaf(const bpp::Node& node) { return node.getNumberOfSons() == 0; }

Split canonical(Split split) {
  if (!split.empty() && split[0])
    split.flip();
  return split;
}

size_t sideSize(const Split& split) {
  return static_cast<size_t>(std::count(split.begin(), split.end(), true));
}

// The leaves below `node`, by index; appends the split of every branch of the
// subtree, the one above `node` included when it has a father. One pass over
// the subtree. NodeT is bpp::Node or const bpp::Node.
template <class NodeT>
Split collectSplits(NodeT& node, const std::vector<std::string>& names,
                    std::vector<std::pair<NodeT*, Split>>& splits) {
  Split below(names.size(), false);
  if (isLeaf(node)) {
    const auto at = std::lower_bound(names.begin(), names.end(), node.getName());
    below[at - names.begin()] = true;
  }
  for (size_t i = 0; i < node.getNumberOfSons(); ++i) {
    const Split son = collectSplits(*node.getSon(i), names, splits);
    for (size_t j = 0; j < below.size(); ++j)
      if (son[j])
        below[j] = true;
  }
  if (node.hasFather())
    splits.emplace_back(&node, canonical(below));
  return below;
}

// Every node but the root with the split of the branch above it. O(n^2).
// TreeT is PhyloTree or const PhyloTree.
template <class TreeT>
auto branchSplits(TreeT& tree, const std::vector<std::string>& names) {
  using NodeT = std::remove_pointer_t<decltype(tree.getRootNode())>;
  std::vector<std::pair<NodeT*, Split>> splits;
  collectSplits(*tree.getRootNode(), names, splits);
  return splits;
}

// The splits that separate at least two leaves from at least two others.
std::set<Split> internalSplits(const PhyloTree& tree, const std::vector<std::string>& names) {
  std::set<Split> splits;
  for (const auto& entry : branchSplits(tree, names)) {
    const size_t size = sideSize(entry.second);
    if (size >= 2 && size + 2 <= names.size())
      splits.insert(entry.second);
  }
  return splits;
}

}  // namespace

std::vector<std::string> sortedLeafNames(const PhyloTree& tree) {
  std::vector<std::string> names;
  for (const bpp::Node* node : tree.getNodes()) {
    if (!isLeaf(*node))
      continue;
    if (!node->hasName() || node->getName().empty())
      throw TfFailure("a tree has a leaf without a name");
    names.push_back(node->getName());
  }
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end())
    throw TfFailure("a tree holds the leaf " + *twice + " twice");
  return names;
}

bool haveSameUnrootedTopology(const PhyloTree& first, const PhyloTree& second) {
  const std::vector<std::string> names = sortedLeafNames(first);
  if (sortedLeafNames(second) != names)
    return false;
  return internalSplits(first, names) == internalSplits(second, names);
}

void copyLengthsBySplits(PhyloTree& target, const PhyloTree& fitted) {
  const std::vector<std::string> names = sortedLeafNames(target);
  if (sortedLeafNames(fitted) != names)
    throw TfFailure("the fitted tree does not hold the leaves of the given tree");

  std::map<Split, double> fittedLength;
  for (const auto& entry : branchSplits(fitted, names)) {
    if (!entry.first->hasDistanceToFather())
      throw TfFailure("the fitted tree lacks a branch length");
    fittedLength[entry.second] += entry.first->getDistanceToFather();
  }

  std::map<Split, std::vector<bpp::Node*>> targetBranches;
  for (const auto& entry : branchSplits(target, names))
    targetBranches[entry.second].push_back(entry.first);
  if (target.getRootNode()->hasDistanceToFather())
    target.getRootNode()->deleteDistanceToFather();
  for (const auto& entry : targetBranches) {
    double length = 0.0;
    if (sideSize(entry.first) > 0) {
      const auto found = fittedLength.find(entry.first);
      if (found == fittedLength.end())
        throw TfFailure("the fitted tree lacks a branch of the given tree");
      length = found->second;
    }
    for (bpp::Node* node : entry.second)
      node->setDistanceToFather(length / static_cast<double>(entry.second.size()));
  }
}

void renameLeaves(PhyloTree& tree, const std::vector<std::pair<std::string, std::string>>& names) {
  if (names.empty())
    return;
  const std::map<std::string, std::string> byName(names.begin(), names.end());
  for (bpp::Node* node : tree.getNodes()) {
    if (!isLeaf(*node) || !node->hasName())
      continue;
    const auto found = byName.find(node->getName());
    if (found != byName.end())
      node->setName(found->second);
  }
}

}  // namespace tf
