#ifndef TARNVEL_MODEL_LEAFCUTSEQUENCE_H
#define TARNVEL_MODEL_LEAFCUTSEQUENCE_H

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/TreeTypes.h"

namespace tarnvel {

// A tree cut leaf by leaf as cutLeaves cuts it: before each cut the tree is
// rooted on the first leaf of another name (the rooting first on the
// alphabetically first leaf outside that one, then on that leaf, as Bio++'s
// TreeTemplate::newOutGroup does it), then the leaf's father is merged into
// the brother (lengths summed, with `keepMaxBP` the larger support kept), or
// only the leaf goes when the father keeps two sons or more. The steps are
// Bio++'s own, node for node (son orders, lengths, supports, the root's ids
// after the last re-rooting, and Bio++'s ways of moving a support along a
// re-rooted path), replayed on a light copy of the tree: the first leaf, the
// first name and the leaf to cut come from indexes instead of walks over the
// whole tree, the ids are given only before the last cut, and the branch
// lengths are checked only where a cut can find them partial.
//
// Cost: O(n log n) to build, then for each cut the length of the paths the
// two re-rootings walk (from the root to the first name, then to the pivot;
// on a random tree of n species, a few hundred nodes at n = 30,000) plus
// O(log n); O(n) to give the tree back. The leaf-by-leaf form with Bio++'s
// trees costs O(n) per cut.
class LeafCutSequence {
 public:
  enum class Outcome {
    Cut,             // the leaf is gone
    NoSuchLeaf,      // the name is no leaf of the tree as it is now
    LeafBelowRoot,   // the leaf's father is the root once re-rooted
    PartialLengths,  // some branches have a length and others none
  };

  // The sequence for `tree` (left unchanged), supports dropped unless
  // `keepSupports`; null for a tree it does not handle: a leaf without a
  // name or a name on two leaves, a node with a single son, or a branch
  // property other than a "bootstrap" number.
  static std::unique_ptr<LeafCutSequence> of(const PhyloTree& tree, bool keepSupports);

  // Cuts the leaf named `name`; `last` when no cut follows (the node ids are
  // then set as the re-rooting before it sets them). After any outcome but
  // Cut the sequence must not be used again.
  Outcome cut(const std::string& name, bool keepMaxBP, bool last);

  // The tree as cut so far, as a new Bio++ tree: the nodes kept are copies
  // of the given tree's nodes (names and node properties), with the lengths,
  // supports and ids the cuts gave them.
  PhyloTreePtr result() const;

 private:
  explicit LeafCutSequence(const PhyloTree& tree);

  int addSlot(const bpp::Node* original);
  bool isRooted() const { return sons_[root_].size() == 2; }
  bool hasLengthsOnAllOrNone() const;
  int firstLeafBelow(int node) const;
  int nextLeafAfter(int leaf) const;
  void removeSon(int father, int son);
  void addSon(int father, int son);
  void unroot();
  void rootAt(int newRoot);
  void newOutGroup(int outGroup);
  void numberInPostOrder();

  const PhyloTree& tree_;
  // One slot per node, made or read: the Bio++ node it copies (null for a
  // root the re-rootings made), its father (-1 for none) and sons in order,
  // its branch's length and support, its id.
  std::vector<const bpp::Node*> original_;
  std::vector<int> father_;
  std::vector<std::vector<int>> sons_;
  std::vector<char> hasLength_;
  std::vector<double> length_;
  std::vector<char> hasSupport_;
  std::vector<double> support_;
  std::vector<int> id_;
  std::vector<int> freeSlots_;  // slots of the roots the re-rootings removed
  std::vector<int> path_;       // rootAt's path, kept to save its allocations
  int root_ = -1;
  // The leaves by name, the place of each name left among them, and the
  // places left.
  std::vector<int> leavesByName_;
  std::unordered_map<std::string, size_t> rankOf_;
  std::set<size_t> ranksLeft_;
  size_t cutsMade_ = 0;
};

}  // namespace tarnvel

#endif
