#ifndef TARNVEL_MODEL_MYBIPART_H
#define TARNVEL_MODEL_MYBIPART_H

#include <Bpp/Phyl/BipartitionList.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/SplitTable.h"
#include "model/TreeTypes.h"

// The bipartitions of one tree: it is that tree's bipartition list (sorted
// names; one bipartition per branch, the two root branches of a rooted tree
// counting once) and gives, per index, the two sides, the id of the node below
// the branch, the branch length and, on demand, the branch's support.
//
// Built once from a tree in O(N n / 64); every query but getMapBipart is then
// O(1) or O(n / 64) (sides as names: O(n)). The object keeps no reference to
// the tree: the support of each branch is read once, when it is built, and
// kept beside its length. Copies share the tables (shared ownership: they go
// with the last copy). The base list is copied with each object, as Bio++
// copies it.
class MyBipart : public virtual bpp::BipartitionList {
 public:
  // An empty object: no bipartition, no tree. A placeholder to assign to.
  MyBipart();
  // Every branch of `tree` must carry a length (Bio++'s NodeException
  // otherwise); a root with a single son is refused (tarnvel::RunFailure).
  explicit MyBipart(const PhyloTree& tree);
  ~MyBipart() override = default;
  MyBipart(const MyBipart&) = default;
  MyBipart& operator=(const MyBipart&) = default;

  // Branch length per index (a copy).
  std::vector<double> get_lg_bipart() const;
  // Index to [side 0, side 1], each in ascending name order (a copy; O(B n)).
  std::map<unsigned int, std::vector<std::vector<std::string>>> getMapBipart() const;
  // [side 0, side 1] of one bipartition, each in ascending name order. O(n).
  std::vector<std::vector<std::string>> getBipartSides(unsigned int index) const;
  // Id of the node below the branch of bipartition `index`.
  int getBipartNodeId(unsigned int index) const;
  const std::vector<int>& getBipartNodeIds() const;

  // First index one side of which holds exactly `species` (any order; a name
  // given twice matches nothing); -1 when none. O(k + n / 64).
  int whichBipart(const std::vector<std::string>& species) const;

  // Branch length of bipartition `index` (std::out_of_range past the end).
  double getBipartBrLen(unsigned int index) const;
  // Branch length of the bipartition with `species` as a side; ends the run
  // when there is none.
  double getBipartBrLen(const std::vector<std::string>& species) const;

  // Support of bipartition `index`: `dflt` when `noBP`, else the branch's
  // "bootstrap" value; ends the run when that value is missing.
  double getBipartBP(unsigned int index, bool noBP, double dflt) const;
  // Support of the bipartition with `species` as a side; ends the run when
  // there is none.
  double getBipartBP(const std::vector<std::string>& species, bool noBP, double dflt) const;

  // Prints side 0, then side 1, one line each, on standard output.
  void printBipart(unsigned int index) const;
  // True when one side holds exactly one species.
  bool isTrivialBipartition(unsigned int index) const;

  // The bits of bipartition `index`'s side 0 over the sorted species, and the
  // species list they refer to, for set operations without name lists.
  const SpeciesBitset& getSide0Bits(unsigned int index) const;
  const SplitTable& getSplitTable() const;

 private:
  struct Tables;
  explicit MyBipart(std::shared_ptr<const Tables> tables);
  static std::shared_ptr<const Tables> buildTables(const PhyloTree& tree);

  // Text of one side per line, as printBipart writes them (no final line end).
  std::string sidesText(unsigned int index) const;

  std::shared_ptr<const Tables> tables_;
};

#endif
