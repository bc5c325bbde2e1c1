#ifndef TARNVEL_MODEL_ALLROOTS_H
#define TARNVEL_MODEL_ALLROOTS_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/RootSides.h"
#include "model/TreeTypes.h"

// The numbered rootings of one tree. Root number i is bipartition i of the
// tree's bipartition list with sorted names (one per branch, the two branches
// at the root of a rooted tree counted once): 2n - 3 for a binary tree of n
// leaves. The tree rooted on rooting i (side 0 as outgroup) is built only when
// asked for, never kept: one rooted clone per rooting would take gigabytes at
// 2,000 species. The root sides as bit sets (O(n^2 / 64) time and memory) are
// built on the first call that needs them: the numbering, the rooted trees and
// the rootings file do not, nor the tree's own rooting when its leaf names are
// distinct and no node has a single son (as in the run's reference tree).
// Copies share the stored tree and the root sides.
class AllRoots {
 public:
  // O(n) time and memory for n leaves. The tree must carry a length on every
  // branch or on none, else the run ends (as re-rooting does).
  explicit AllRoots(const PhyloTree& tree);
  // The same, after reading outgroups from `outgroupFile` (one per line,
  // names separated by blanks). The third argument has no effect.
  AllRoots(const PhyloTree& tree, const std::string& outgroupFile, const std::string& unused);
  virtual ~AllRoots() = default;

  // The root sides: root number to [side 0, side 1], each in name order.
  // Built on the first call (of either), O(n^2 / 64); thread-safe.
  const RootSides& getMapBipartsRoots() const { return rootSides(); }
  // The bipartitions of the tree, indices as the root numbers.
  const SplitTable& getAllBiparts() const { return rootSides(); }
  unsigned int getNbRoots() const { return nbRoots; }
  // 0 to getNbRoots() - 1.
  std::vector<unsigned int> getRootNumbers() const;

  // The tree rooted on each rooting, built now: O(n^2) time, O(n^2) memory.
  std::map<unsigned int, PhyloTreePtr> getMapTrees() const;
  // The tree rooted on rooting `num`, built now and owned by the caller; a
  // number out of range ends the run. O(n).
  PhyloTreePtr getRootedTree(int num) const;

  // Writes the rooted trees in root-number order, each written in turn from a
  // light copy of the tree, the same text as newickText of getRootedTree(i):
  // to standard output when `fileName` is empty; else to that
  // one file, each preceded by its "****** Tree i *****" line; with `split`,
  // to fileName + "_root_" + i, one tree per file. Each file is written
  // under a temporary name beside it, then renamed into place; one that
  // cannot be written ends the run. O(n^2) time, O(n) memory beyond the object.
  void printAllRoots(const std::string& fileName, bool split) const;

  // The root number of the stored tree's own rooting, -1 for an unrooted
  // tree; `verbose` prints the outgroup species and the number found. O(n)
  // when every leaf name occurs once and no node has a single son; else it
  // reads the root sides.
  int getNumRootedTree(bool verbose) const;

  void extractOutgroups(const std::string& file, const std::string& separator);
  std::vector<int> getNumRootOutgroups();
  void printOutgroups();
  void printOutgroups(const std::string& file, const std::string& separator);

 protected:
  std::shared_ptr<const PhyloTree> tree;

 private:
  // Side 0 of rooting `num` as outgroup.
  PhyloTreePtr buildRootedTree(unsigned int num) const;
  const RootSides& rootSides() const;

  struct LazySides {
    std::once_flag built;
    RootSides sides;
  };

  // The numbering, with pointers into the stored tree.
  std::shared_ptr<const TreeBranches> branches;
  std::shared_ptr<LazySides> lazySides;
  unsigned int nbRoots = 0;
  std::string outgroupFile;
  std::vector<std::vector<std::string>> outgroups;
  std::vector<int> rootOutgroups;
};

#endif
