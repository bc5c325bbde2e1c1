#ifndef TARNVEL_MODEL_SPLITTABLE_H
#define TARNVEL_MODEL_SPLITTABLE_H

#include <Bpp/Phyl/BipartitionList.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/SpeciesBitset.h"
#include "model/TreeTypes.h"

// The bipartitions of a Bio++ bipartition list as bitsets over its element
// names: bipartition i is the set of names it flags true (its side 0). Building
// the table reads the list once, O(B n / 32) for B bipartitions of n names;
// the list itself is not kept.
class SplitTable {
 public:
  SplitTable() = default;
  explicit SplitTable(const bpp::BipartitionList& list);
  SplitTable(std::vector<std::string> elementNames, std::vector<SpeciesBitset> side0);

  const std::vector<std::string>& getElementNames() const { return elements_; }
  size_t getNumberOfBipartitions() const { return side0_.size(); }
  // The names flagged true by bipartition `index`; throws when out of range.
  const SpeciesBitset& getSide0(size_t index) const;

  // The bits of `names` in `bits`. False when a name is no element or is
  // given twice: such a list equals no side of any bipartition. O(k).
  bool toBits(const std::vector<std::string>& names, SpeciesBitset& bits) const;
  // The element names of the set bits, in element order.
  std::vector<std::string> toNames(const SpeciesBitset& bits) const;

  // [side 0 in element order, side 1 sorted without repeats].
  std::vector<std::vector<std::string>> getSides(size_t index) const;

  // First index whose side 0 or side 1 holds exactly `names` (as a multiset),
  // -1 when none. A plain scan, O(B n / 64) at worst: for one-off lookups.
  int findSide(const std::vector<std::string>& names) const;

 private:
  std::vector<std::string> elements_;
  std::unordered_map<std::string, size_t> positions_;  // first position of each name
  std::vector<SpeciesBitset> side0_;
};

// The bipartitions of a table grouped by split (both orientations together),
// for lookups in O(n / 64) after an O(B n / 64 + B log B) build. Keeps only a
// hash and an index per bipartition: lookups read the sides from the table
// it was built from, which the caller passes again.
class SplitIndex {
 public:
  SplitIndex() = default;
  explicit SplitIndex(const SplitTable& table);

  // The indices, ascending, of the bipartitions of `table` that split the
  // species as `side` does (either side); empty when none.
  std::vector<unsigned int> find(const SplitTable& table, const SpeciesBitset& side) const;
  // The first of them; -1 when none.
  int findFirst(const SplitTable& table, const SpeciesBitset& side) const;

 private:
  struct Entry {
    uint64_t hash;  // of the split, the same for both sides
    unsigned int index;
  };
  // The entries whose hash is that of `side`'s split.
  std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> withHashOf(
      const SpeciesBitset& side) const;

  std::vector<Entry> entries_;  // by hash, then index
};

// The pairing of identical bipartitions of two lists: for each index i of
// `first` in ascending order, every index of `second` not yet taken whose
// bipartition splits the species as i's does (in either orientation) is taken,
// in ascending order, and the last one taken becomes i's partner. Same result
// as comparing every pair with bpp::BipartitionTools::areIdentical(.., true),
// in O((B1 + B2) n / 64) instead of O(B1 B2 n log n). When both lists hold
// bipartitions, their element names must be the same (else bpp::Exception
// "Distinct bipartition element sets", as Bio++ says).
// `takenCount`, when given, receives the number of indices of `second` taken.
std::map<unsigned int, unsigned int> pairIdenticalSplits(const SplitTable& first,
                                                         const SplitTable& second,
                                                         unsigned int* takenCount = nullptr);

// The bipartitions of a tree as bpp::BipartitionList(tree, true, &ids) lists
// them, with the node below each branch: the element names are the leaf
// names in ascending order; one bipartition per branch in post-order, the
// root's second son skipped when the root has two sons; side 0 is the clade
// below the branch when it holds at most half of the names (integer half),
// else the rest. O(N n / 64) for N nodes, where Bio++ takes O(n^2 depth).
// A root with a single son is refused with tarnvel::RunFailure.
struct TreeSplits {
  SplitTable table;
  std::vector<int> nodeIds;             // per bipartition, the id of the node below its branch
  std::vector<const bpp::Node*> nodes;  // the same nodes, in the given tree
};
TreeSplits computeTreeSplits(const PhyloTree& tree);

// The bipartitions of a tree numbered as computeTreeSplits numbers them, kept
// without their bit sets: per bipartition the node below its branch and the
// leaves below that node. O(N) time and memory for N nodes, where the table
// of computeTreeSplits takes O(N n / 64); side 0 of one bipartition is made
// on request. Holds pointers into the tree, which must outlive the object
// and stay unchanged. A root with a single son is refused as computeTreeSplits
// refuses it.
class TreeBranches {
 public:
  explicit TreeBranches(const PhyloTree& tree);

  // The leaf names in ascending order, repeats kept: the element names of
  // computeTreeSplits's table.
  const std::vector<std::string>& getElementNames() const { return names_; }
  size_t getNumberOfBipartitions() const { return branches_.size(); }
  // The node below the branch of bipartition `index`.
  const bpp::Node* getNode(size_t index) const { return branches_[index].node; }
  // Side 0 of bipartition `index`, the same set as computeTreeSplits's table
  // holds, put in `side` (resized as needed). O(n / 64 + leaves below).
  void fillSide0(size_t index, SpeciesBitset& side) const;
  // The element names of side 0, in element order.
  std::vector<std::string> side0Names(size_t index) const;
  // Whether every leaf name occurs once and no node has a single son: each
  // split of such a tree is the split of one bipartition only.
  bool isPlain() const { return plain_; }

 private:
  struct Branch {
    const bpp::Node* node;
    size_t firstLeaf;  // in leafPositions_
    size_t leafCount;
  };
  std::vector<std::string> names_;
  std::vector<size_t> leafPositions_;  // the leaves in walk order, as positions in names_
  std::vector<Branch> branches_;
  bool plain_ = true;
};

// Side 0 of one bipartition of a Bio++ list, without reading the others. O(n).
// Throws bpp::Exception "Bipartition index exceeds BipartitionList size".
SpeciesBitset readSide0(const bpp::BipartitionList& list, size_t index);

// Side 0 of each bipartition of a table in Bio++'s form (bit p in int p / 32),
// in one block with a row pointer per bipartition: what a bpp::BipartitionList
// is built from (it copies the rows).
class BioppBitRows {
 public:
  explicit BioppBitRows(const SplitTable& table);
  const std::vector<int*>& rows() const { return rows_; }

 private:
  std::vector<int> ints_;
  std::vector<int*> rows_;
};

// A Bio++ list holding exactly the bipartitions of the table.
bpp::BipartitionList toBipartitionList(const SplitTable& table);

#endif
