#ifndef TARNVEL_MODEL_ROOTEDNEWICKWRITER_H
#define TARNVEL_MODEL_ROOTEDNEWICKWRITER_H

#include <string>
#include <vector>

#include "model/SpeciesBitset.h"
#include "model/TreeTypes.h"

// The Newick text of one tree rooted on any group of its leaves, byte for byte
// the text of newickText(*bppReRoot(tree, group)), without building a Bio++
// tree per rooting. A light copy of the tree (fathers, sons, lengths and
// supports in flat arrays) replays the Bio++ steps of the re-rooting (unroot,
// rootAt, newOutGroup: pre-rooting on the first leaf outside the group, then
// rooting on the smallest clade holding the group) with the son order, the
// lengths and the supports they leave, supports left behind included, and is
// written straight into a string. Numbers are formatted once, when read.
//
// Holds no reference to the tree. Not for concurrent use: each call reuses the
// object's working copy.
class RootedNewickWriter {
 public:
  // O(N) for N nodes. `names` are the sorted leaf names over which the groups
  // are given (the element names of the tree's split table). The tree must
  // have passed the branch-length rule of bppReRoot.
  RootedNewickWriter(const PhyloTree& tree, const std::vector<std::string>& names);

  // False when the replay does not cover the tree: repeated leaf names, leaf
  // names other than `names`, or a support that is not a number.
  bool isUsable() const { return usable_; }

  // Puts in `text` the Newick text of the tree rooted with `group` (positions
  // in `names`) as outgroup, and returns true. Returns false, `text` left
  // unspecified, when the tree is not usable or when bppReRoot would refuse
  // the group (empty, every leaf, or no clade): the caller then takes the
  // literal procedure, which gives the refusal. O(N).
  bool write(const SpeciesBitset& group, std::string& text);

 private:
  static constexpr int NONE = -1;
  // A length computed by the replay (halved or summed): formatted when written.
  static constexpr int COMPUTED = -2;

  // The parts of the tree that change while re-rooting. Nodes 0 to N - 1 are
  // those of the tree; N and N + 1 are the roots the two newOutGroup steps
  // may add.
  struct State {
    int root = NONE;
    std::vector<int> father;
    std::vector<int> sonCount;
    std::vector<int> sons;          // the sons of node k start at sonStart_[k]
    std::vector<double> length;     // meaningful where lengthText is not NONE
    std::vector<int> lengthText;    // node whose formatted length applies, NONE or COMPUTED
    std::vector<int> supportText;   // node whose formatted support applies, or NONE
  };

  int son(int node, int position) const { return work_.sons[sonStart_[node] + position]; }
  bool isLeaf(int node) const;
  bool isRooted() const;
  // Bio++ son order: removing keeps the others in order, adding appends.
  void removeSon(int node, int child);
  void addSon(int node, int child);
  void copyLength(int from, int to);
  void setComputedLength(int node, double value);

  // The Bio++ steps, on the working copy.
  void unroot();
  void rootAt(int newRoot);
  void newOutGroup(int outGroup, int newRootIndex);
  // The smallest clade holding `group` after the pre-rooting, NONE when it
  // holds other leaves too.
  int smallestClade(const SpeciesBitset& group, size_t groupSize, int firstInside);

  // The support and the length above `node`.
  void appendBranch(int node, std::string& text) const;
  // The working copy in Newick; false for a shape the literal writer treats
  // otherwise (a root with fewer than two sons, a leaf without a name).
  bool appendNewick(std::string& text);

  bool usable_ = true;
  size_t nodeCount_ = 0;              // N
  std::vector<int> sonStart_;         // fixed slots: no node ever has more sons than its degree
  std::vector<int> leafAt_;           // position in `names` to leaf node
  std::vector<int> positionOf_;       // leaf node to position in `names`, NONE for other nodes
  std::vector<std::string> nameText_;
  std::vector<std::string> lengthText_;
  std::vector<std::string> supportText_;
  State initial_;
  State work_;
  // Scratch for the clade search and the writing, kept to avoid allocations.
  std::vector<int> order_;
  std::vector<size_t> leavesBelow_;
  std::vector<size_t> groupBelow_;
  std::vector<int> path_;
  std::vector<std::pair<int, int>> stack_;
};

#endif
