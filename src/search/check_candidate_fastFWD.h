#ifndef TARNVEL_SEARCH_CHECK_CANDIDATE_FASTFWD_H
#define TARNVEL_SEARCH_CHECK_CANDIDATE_FASTFWD_H

#include <map>
#include <string>
#include <vector>

#include "model/CommonBipart.h"
#include "model/MyBipart.h"
#include "model/RunFailure.h"
#include "model/RootSides.h"
#include "model/TreeTypes.h"
#include "search/check_candidate.h"

// The checks with which the Fast search judges a candidate group, on top of
// the shared checks: the acceptance test, the agreement of the two trees on a
// species set, and the conflict zone of a group that resolves no supported
// conflict. Supports are read as MyBipart::getBipartBP(index, noBP, dflt)
// does; "supported" means a support at or above `threshold`. All trace their
// steps.

// What the agreement test reads of the CommonBipart ("ref", "gene") of two
// trees: the support of each conflicting gene bipartition, in ascending
// index, kept in place of the comparison itself (a few bytes per conflict
// instead of both trees' bipartitions). A missing support keeps the error
// that reading it gives, thrown when it is read.
class ConflictSupports {
 public:
  ConflictSupports() = default;
  // Reads every conflicting gene bipartition of `common` once.
  ConflictSupports(const CommonBipart& common);  // NOLINT: stands for the comparison
  // The same as from CommonBipart(ref, gene, "ref", "gene"), found from the
  // splits of the two trees alone; the comparison is built only when some
  // conflict has no support, for the error that reading it gives.
  static ConflictSupports ofTrees(const PhyloTree& ref, const PhyloTree& gene);
  // The same from the splits of the two trees, already computed.
  static ConflictSupports ofSplits(const PhyloTree& ref, const PhyloTree& gene,
                                   const TreeSplits& refSplits, const TreeSplits& geneSplits);

  // Answers as CommonBipart::hasDiffBipart("gene", threshold, noBP, dflt)
  // on the comparison it was made from.
  bool hasDiffBipart(double threshold, bool noBP, double dflt) const;
  // The number of conflicting gene bipartitions.
  size_t size() const { return supports_.size(); }

 private:
  std::vector<double> supports_;
  // Position of each conflict without a support to the error reading it gives.
  std::map<size_t, tarnvel::RunFailure> missing_;
};

// Species set (sorted names) to what the agreement test reads of the
// CommonBipart ("ref", "gene") of the two trees cut down to it. Made empty
// by the run driver and shared by the whole search; an entry is added the
// first time it is needed and never replaced.
using CommonBipartCache = std::map<std::vector<std::string>, ConflictSupports>;

// The acceptance test of `group`, one side of a bipartition both trees share
// (`refIndex` in `refBiparts`, `geneIndex` in `geneBiparts`, the bipartitions
// of the current trees); `complement` is the current species minus the group.
// In this order, the first failure ending the test: a zero branch length in
// either tree (groups of two species or more), the quartet check, no rooting
// of `roots` compatible with the group, the two trees disagreeing on the
// group's species. From the compatibility step on, `compatibleRoots` holds the
// compatible rootings, also when the last step rejects. Costs the quartet
// check, one compatible-rootings pass and one areStatAgreeingSubtrees.
bool isGroupOKToRM(const PhyloTree& refTree, const PhyloTree& geneTree,
                   const MyBipart& refBiparts, const MyBipart& geneBiparts,
                   unsigned int refIndex, unsigned int geneIndex,
                   const std::vector<std::string>& group,
                   const std::vector<std::string>& complement, CommonBipartCache& cbByGroup,
                   const RootSides& rootSides, const std::vector<unsigned int>& roots,
                   std::vector<unsigned int>& compatibleRoots, double threshold, bool noBP,
                   double dflt);

// Whether the two trees, both without the leaves `cutAway`, agree on the
// remaining species `species` up to conflicts of weak support: true for three
// species or fewer, or when the cut trees have the same unrooted topology;
// otherwise true when the cached CommonBipart of `species` (made from these
// cut trees when absent, used as it stands when present) has no non-shared
// gene bipartition of support at or above `threshold`. The names to cut are
// leaves of both trees. O(n) for the cuts, O(N n / 64) for the comparisons.
bool areStatAgreeingSubtrees(const PhyloTree& refTree, const PhyloTree& geneTree,
                             const std::vector<std::string>& species,
                             const std::vector<std::string>& cutAway,
                             CommonBipartCache& cbByGroup, double threshold, bool noBP,
                             double dflt);

// The rootings of `roots` under which `group` lies in the conflict zone of a
// supported conflicting gene bipartition of `common` (the CommonBipart of the
// current trees, `geneBiparts` its gene bipartitions, `geneTree` the tree they
// were made from): every node strictly between the group's node and the
// conflict's node on the gene tree's path votes for a rooting, a node of a
// conflicting bipartition always, a node of a shared bipartition when the
// rooting is not compatible with that node's group-side clade (the rest of the
// species excluded). Key true: the rootings that got every vote for some
// conflict, in the order found; key false: the others, ascending (the whole
// list in its order when none passed). A group that is no side of a gene
// bipartition has no zone: every rooting goes to key false. `roots` holds
// each root number once.
// O(C d R / 64 + S N n / 64) for C supported conflicts, paths of d nodes, R
// roots in the list, and S distinct shared nodes on the paths.
RootVerdict checkRmNSTHConflictZone(const PhyloTree& geneTree,
                                    const std::vector<std::string>& group,
                                    const CommonBipart& common, const MyBipart& geneBiparts,
                                    const RootSides& rootSides,
                                    const std::vector<unsigned int>& roots, double threshold,
                                    bool noBP, double dflt);

#endif
