#ifndef TARNVEL_MODEL_COMMONBIPART_H
#define TARNVEL_MODEL_COMMONBIPART_H

#include <map>
#include <string>
#include <vector>

#include "model/CandidateGroups.h"
#include "model/MyBipart.h"
#include "model/TreeTypes.h"

// The bipartitions of two trees over the same species ("ref" and "gene" in
// every use): the pairing of the bipartitions both trees hold, the
// bipartitions of each tree that the other lacks (its conflicting ones), the
// branch-length difference of each shared bipartition, and the slots for the
// ordered candidate groups with the supports of the conflicts each resolves.
//
// Building one costs O(N n / 64) for trees of n species and N nodes (the two
// MyBipart and a hash of each split); it keeps no reference to the given
// trees. A copyable value: copies share the bipartition tables (see MyBipart).
//
// Tree names: an operation taking `treename` compares it with the first name,
// then the second; any other name is an error.
class CommonBipart {
 public:
  // An empty placeholder to assign to: no names, no bipartitions.
  CommonBipart();
  // Both trees must hold the same species (else Bio++'s exception "Distinct
  // bipartition element sets") and a length on every branch.
  CommonBipart(const PhyloTree& tree1, const PhyloTree& tree2, const std::string& name1,
               const std::string& name2);

  // The bipartitions of the named tree, owned by this object; bpp::Exception
  // for an unknown name.
  const MyBipart* getBipart(const std::string& treename) const;
  // Branch lengths of the named tree by index; bpp::Exception for an unknown name.
  std::vector<double> getLgBipart(const std::string& treename) const;
  // Tree-1 index of each shared bipartition to its tree-2 partner.
  std::map<unsigned int, unsigned int> getCommonBiparts() const;
  // The named tree's bipartitions without a partner, ascending.
  std::vector<unsigned int> getDiffBipart(const std::string& treename) const;
  // Whether some conflicting bipartition of the named tree has a support of
  // at least `threshold`. Every conflict's support is read.
  bool hasDiffBipart(const std::string& treename, double threshold, bool noBP, double dflt) const;

  // The named tree's index of each shared bipartition to its branch-length
  // difference (tree 1 minus tree 2; `absolute` only counts when the
  // differences are computed here for the first time).
  std::map<unsigned int, double> getMapBipDiffBrlen(const std::string& treename, bool absolute);
  // Computes the differences and the order of the shared bipartitions by
  // decreasing difference (equal ones by ascending tree-1 index).
  void computeCommonBipartOrderLG(bool absolute);
  bool areOrderedLg() const { return orderedLg_; }
  void setOrderedLg(bool ordered) { orderedLg_ = ordered; }
  // Tree-1 indices of the shared bipartitions by decreasing difference.
  std::vector<unsigned int> getBipartTree1Order() const { return bipartTree1Order_; }
  // The differences in ascending tree-1 index order, and the order above as
  // positions in that list.
  std::vector<double> getDiffBrlens() const { return diffBrlens_; }
  std::vector<int> getBipartOrderPositions() const { return bipartOrderPositions_; }
  // Prints the tree-1 bipartitions in the order above (both sides each), or a
  // line on standard error when the order is not computed.
  void printBipartOrder() const;

  // Orders the candidate groups (the sides of the bipartitions both trees
  // share) by the supports of the named tree's conflicts that their removal
  // resolves: a group scores the sum of (support / maxBP)^5 over them. With
  // `sigFirst`, groups whose best support reaches `threshSig` come first;
  // without, only groups whose best support reaches `thresh` are placed. Equal
  // scores (within `tol`, as the placing walk admits them) go by decreasing
  // branch-length difference of the group's shared bipartition, then by
  // ascending species list. Replaces the order and stores each placed
  // group's supports (entries of earlier calls stay). Ends the run for an
  // unknown name, a missing support (unless `noBP`), a `maxBP` that is not a
  // positive finite number, or a score that is not a number.
  // O(K (B + G) n / 64 + G log G) for K conflicts, B bipartitions, G groups
  // and n species, plus the walk over tied scores.
  void computeCommonBipartOrderBP(const std::string& treename, double thresh, double threshSig,
                                  double tol, double maxBP, bool sigFirst, bool noBP, double dflt);
  // The same groups ordered by the summed branch length, in the named tree,
  // of the conflicts each resolves (no threshold; supports are still read),
  // then every group once more by decreasing branch-length difference. The
  // second and fourth values are not read. Replaces both the order and the
  // supports map. Ends the run for an unknown name, a missing support (unless
  // `noBP`) or a summed length or difference that is not a number.
  void computeCommonBipartOrderLG(const std::string& treename, double, double tol, double,
                                  bool noBP, double dflt);

  // The ordered candidate groups (empty before an order is computed).
  std::vector<std::vector<std::string>> getRmGpOrderBP() const { return rmGpOrder_; }
  // The same list without a copy, valid while this object lives unchanged.
  const std::vector<std::vector<std::string>>& rmGpOrder() const { return rmGpOrder_; }
  // Candidate group to the supports of the conflicts its removal resolves.
  const std::map<std::vector<std::string>, std::vector<double>>& getMapGpBpConflictBipsRm() const {
    return mapGpBpConflictBipsRm_;
  }

 private:
  // 1 for the first name, 2 for the second, 0 for neither.
  int treeNumber(const std::string& treename) const;
  // What both orders start from: the named tree's conflicts (an unknown name
  // ends the run), the branch-length differences (computed now, as absolute
  // values, when not yet), the support of every conflict (read once each, in
  // ascending order, when a shared bipartition exists) and every side of
  // every shared bipartition with the conflicts it resolves. In ascending
  // lexicographic order; without `keepUnresolving`, only the groups that
  // resolve some conflict.
  std::vector<CandidateGroup> findCandidateGroups(const std::string& treename, bool noBP,
                                                  double dflt, bool keepUnresolving);

  std::string treename1_;
  std::string treename2_;
  MyBipart bipart1_;
  MyBipart bipart2_;
  std::map<unsigned int, unsigned int> commonBiparts_;
  std::map<unsigned int, double> mapBipDiffBrlen1_;
  std::map<unsigned int, double> mapBipDiffBrlen2_;
  std::vector<double> diffBrlens_;
  std::vector<unsigned int> bipartTree1Order_;
  std::vector<int> bipartOrderPositions_;
  bool orderedLg_ = false;
  std::vector<std::vector<std::string>> rmGpOrder_;
  std::map<std::vector<std::string>, std::vector<double>> mapGpBpConflictBipsRm_;
};

#endif
