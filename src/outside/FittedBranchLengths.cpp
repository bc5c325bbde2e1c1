/*
 * Copies branch lengths from a fitted tree onto a given tree by matching branches on the species
 * split each defines, and resolves multifurcations for programs that refuse them. SplitKeys makes,
 * in one post-order pass, a bitset per node over the species sorted by name. It then folds each
 * bitset to the side without the first species, so both orientations of a branch share one key.
 * copyFittedBranchLengths sums the fitted lengths per key, groups the given copy's branches by
 * key, and spreads each sum over its group.
 */
#include "outside/FittedBranchLengths.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/RunFailure.h"

namespace tarnvel {

namespace {

// The leaves below a branch as a bitset over the species sorted by name.
using SplitKey = std::vector<std::uint64_t>;

std::vector<std::string> sortedLeafNames(const PhyloTree& tree) {
  std::vector<std::string> names = tree.getLeavesNames();
  std::sort(names.begin(), names.end());
  return names;
}

class SplitKeys {
 public:
  explicit SplitKeys(const std::vector<std::string>& sortedNames)
      : names_(sortedNames), words_((sortedNames.size() + 63) / 64) {}

  // The key of every node of `tree` (by node), each normalised to the side
  // without the first species, so that both sides of a branch give one key.
  std::map<const bpp::Node*, SplitKey> keysOf(const PhyloTree& tree) const {
    std::map<const bpp::Node*, SplitKey> keys;
    below(*tree.getRootNode(), keys);
    for (auto& entry : keys)
      normalise(entry.second);
    return keys;
  }

  // The species on the side of `key` without the first species.
  std::vector<std::string> namesOf(const SplitKey& key) const {
    std::vector<std::string> side;
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (key[i / 64] >> (i % 64) & 1U)
        side.push_back(names_[i]);
    return side;
  }

 private:
  const SplitKey& below(const bpp::Node& node, std::map<const bpp::Node*, SplitKey>& keys) const {
    SplitKey key(words_, 0);
    if (node.getNumberOfSons() == 0) {
      // The bit index is the leaf's rank by name, found by binary search because names_ is sorted.
      // It relies on every leaf being in names_, which copyFittedBranchLengths checks by comparing
      // the sorted leaf lists first.
      const auto found = std::lower_bound(names_.begin(), names_.end(), node.getName());
      const std::size_t index = static_cast<std::size_t>(found - names_.begin());
      key[index / 64] |= std::uint64_t{1} << (index % 64);
    }
    for (std::size_t i = 0; i < node.getNumberOfSons(); ++i) {
      const SplitKey& son = below(*node.getSon(i), keys);
      for (std::size_t w = 0; w < words_; ++w)
        key[w] |= son[w];
    }
    // Returns a reference to the element stored in the map; std::map elements keep their address
    // as later nodes are inserted.
    return keys[&node] = std::move(key);
  }

  void normalise(SplitKey& key) const {
    // Only keys holding the first species (bit 0) are complemented, and padding bits past the
    // species count are then cleared so that equal splits compare equal. With species A, B and C,
    // the key {A} (0b001) becomes {B,C} (0b110), and the root's all-species key becomes all zero.
    if (names_.empty() || !(key[0] & 1U))
      return;
    for (std::uint64_t& word : key)
      word = ~word;
    const std::size_t used = names_.size() % 64;
    if (used != 0)
      key.back() &= (std::uint64_t{1} << used) - 1;
  }

  std::vector<std::string> names_;
  std::size_t words_;
};

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : " ") + name;
  return text;
}

void resolveBelow(bpp::Node& node, std::size_t maxSons) {
  // Each pass puts the last two sons under one new node with no length, so the son count drops by
  // one. A root with five sons and limit 3 ends with sons 1, 2 and joint(3, joint(4, 5)).
  while (node.getNumberOfSons() > maxSons) {
    bpp::Node* last = node.removeSon(node.getNumberOfSons() - 1);
    bpp::Node* beforeLast = node.removeSon(node.getNumberOfSons() - 1);
    bpp::Node* joint = new bpp::Node();
    joint->addSon(beforeLast);
    joint->addSon(last);
    node.addSon(joint);
  }
  // The joints are visited too, with limit 2, since only the root may keep three sons.
  for (std::size_t i = 0; i < node.getNumberOfSons(); ++i)
    resolveBelow(*node.getSon(i), 2);
}

}  // namespace

bool hasMultifurcation(const PhyloTree& tree) {
  for (const bpp::Node* node : tree.getNodes()) {
    const std::size_t maxSons = node->hasFather() ? 2 : 3;
    if (node->getNumberOfSons() > maxSons)
      return true;
  }
  return false;
}

PhyloTreePtr resolveMultifurcations(const PhyloTree& tree) {
  PhyloTreePtr copy(tree.clone());
  resolveBelow(*copy->getRootNode(), 3);
  // Nodes added by resolveBelow carry no ids of their own.
  copy->resetNodesId();
  return copy;
}

PhyloTreePtr copyFittedBranchLengths(const PhyloTree& given, const PhyloTree& fitted) {
  const std::vector<std::string> names = sortedLeafNames(given);
  if (names != sortedLeafNames(fitted))
    throw RunFailure(
        "Error: the tree with fitted branch lengths does not hold the species of the given tree.");
  const SplitKeys splits(names);

  // Fitted length of each split; a split met twice (below a root with two
  // sons) is one unrooted branch, whose length is the sum.
  std::map<SplitKey, double> fittedLengths;
  std::map<SplitKey, bool> lengthMissing;
  for (const auto& entry : splits.keysOf(fitted)) {
    // The root carries no branch, and its normalised key would be empty.
    if (!entry.first->hasFather())
      continue;
    // Both sons of a two-son root share a key, so lengths of 0.2 and 0.3 add up to one unrooted
    // branch of 0.5. One side without a length marks the whole key as missing.
    if (entry.first->hasDistanceToFather())
      fittedLengths[entry.second] += entry.first->getDistanceToFather();
    else
      lengthMissing[entry.second] = true;
  }

  PhyloTreePtr copy(given.clone());
  const std::map<const bpp::Node*, SplitKey> givenKeys = splits.keysOf(*copy);
  // Only the given tree's keys are looked up, so extra branches of a resolved fitted tree go
  // unused.
  std::map<SplitKey, std::vector<bpp::Node*>> branchesBySplit;
  for (bpp::Node* node : copy->getNodes())
    if (node->hasFather())
      branchesBySplit[givenKeys.at(node)].push_back(node);

  for (const auto& entry : branchesBySplit) {
    const auto found = fittedLengths.find(entry.first);
    if (found == fittedLengths.end() || lengthMissing.count(entry.first) != 0)
      throw RunFailure(
          "Error: the tree with fitted branch lengths has no branch length for the "
          "branch separating " +
          joined(splits.namesOf(entry.first)) + " from the other species.");
    const std::vector<bpp::Node*>& branches = entry.second;
    double givenTotal = 0.0;
    bool allPositive = true;
    for (const bpp::Node* branch : branches) {
      const bool positive = branch->hasDistanceToFather() && branch->getDistanceToFather() > 0.0;
      allPositive = allPositive && positive;
      if (positive)
        givenTotal += branch->getDistanceToFather();
    }
    for (bpp::Node* branch : branches) {
      // With given lengths of 0.1 and 0.3 and a fitted length of 0.8, the branches get 0.2 and
      // 0.6. If either is missing or not positive, each gets 0.4. A lone branch always gets the
      // whole fitted length.
      const double share = allPositive ? branch->getDistanceToFather() / givenTotal
                                       : 1.0 / static_cast<double>(branches.size());
      branch->setDistanceToFather(found->second * share);
    }
  }
  return copy;
}

}  // namespace tarnvel
