#include "search/fast.h"

#include <iostream>

#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"
#include "model/TreeRestriction.h"

namespace {

using SpeciesGroup = std::vector<std::string>;

// Supports read for every conflict under code 4, and the default support
// passed with them.
const double DEFAULT_SUPPORT = 100.0;

// The verdict on one species set, with the two trees cut down to it (absent
// for a set small enough to need no comparison).
struct SetVerdict {
  bool accepted = true;
  PhyloTreePtr refTree;
  PhyloTreePtr geneTree;
};

// Judges `set` (the species of both trees but `others`): at most three
// species are accepted; otherwise both trees are cut down to it and it is
// accepted when they have the same topology, else when the gene tree's
// conflicts all stay below `conflictThr` in the CommonBipart of the two cut
// trees, taken from `cbByGroup` or built and stored there.
SetVerdict judgeSet(const PhyloTree& ref, const PhyloTree& gene, const SpeciesGroup& set,
                    const SpeciesGroup& others, CommonBipartByGroup& cbByGroup,
                    double conflictThr, bool noBP, double dflt) {
  SetVerdict verdict;
  if (set.size() <= 3)
    return verdict;
  verdict.refTree = cutLeaves(ref, others, false);
  verdict.geneTree = cutLeaves(gene, others, false);
  if (haveSameUnrootedTopology(*verdict.refTree, *verdict.geneTree))
    return verdict;
  auto cached = cbByGroup.find(set);
  if (cached == cbByGroup.end())
    cached = cbByGroup
                 .emplace(set, CommonBipart(*verdict.refTree, *verdict.geneTree, "ref", "gene"))
                 .first;
  verdict.accepted = !cached->second.hasDiffBipart("gene", conflictThr, noBP, dflt);
  return verdict;
}

// "BP1", "BP2", ... to the supports of the conflicts that removing `group`
// resolves, as the level's order stored them.
ValueMap supportValues(const CommonBipart& cb, const SpeciesGroup& group) {
  ValueMap values;
  const auto& supports = cb.getMapGpBpConflictBipsRm();
  const auto entry = supports.find(group);
  if (entry == supports.end())
    return values;
  for (std::size_t k = 0; k < entry->second.size(); ++k)
    values["BP" + std::to_string(k + 1)] = entry->second[k];
  return values;
}

}  // namespace

void ProcessTreeFast(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                     AllRootsEvents& events, const RootSides& rootSides,
                     const std::vector<unsigned int>& roots,
                     const std::vector<std::string>& species, CommonBipartByGroup& cbByGroup,
                     TreeTextByGroup& geneTreeByGroup, TreeTextByGroup& refTreeByGroup,
                     int methodCode, const std::string& methodOrder, double conflictThr, double z1,
                     double z2, double maxBP, double) {
  CommonBipart cb(ref, gene, "ref", "gene");
  if (methodCode != 3 && methodCode != 4)
    throw tarnvel::RunFailure(
        "Error: the search method code " + std::to_string(methodCode) + " is not known.",
        tarnvel::RunFailure::Stream::Err);
  // Code 4 ignores supports: every conflict counts, at the default support.
  const bool noBP = methodCode == 4;
  if (!cb.hasDiffBipart("gene", conflictThr, noBP, noBP ? DEFAULT_SUPPORT : -1.0)) {
    std::cout << "No statistically supported conflicting bipartition." << std::endl
              << "END." << std::endl;
    return;
  }
  if (noBP || methodOrder == "BP") {
    cb.computeCommonBipartOrderBP("gene", z1, conflictThr, z2, maxBP, true, noBP,
                                  DEFAULT_SUPPORT);
  } else if (methodOrder == "LG") {
    cb.computeCommonBipartOrderLG("gene", z1, z2, maxBP, false, DEFAULT_SUPPORT);
  } else if (methodOrder == "none") {
    throw tarnvel::RunFailure("No appropriate method order parameter... ",
                              tarnvel::RunFailure::Stream::Err);
  }
  // Any other order name under code 3 leaves the candidate list empty.
  const std::vector<std::vector<std::string>> groups = cb.getRmGpOrderBP();
  FindBipartFast(ref, gene, alnFile, events, 0, groups, cb, rootSides, roots, species, cbByGroup,
                 geneTreeByGroup, refTreeByGroup, methodCode, methodOrder, conflictThr, z1, z2,
                 maxBP, noBP, DEFAULT_SUPPORT, false);
}

void FindBipartFast(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                    AllRootsEvents& events, int start,
                    const std::vector<std::vector<std::string>>& groups, const CommonBipart& cb,
                    const RootSides& rootSides, const std::vector<unsigned int>& roots,
                    const std::vector<std::string>& species, CommonBipartByGroup& cbByGroup,
                    TreeTextByGroup& geneTreeByGroup, TreeTextByGroup& refTreeByGroup,
                    int methodCode, const std::string& methodOrder, double conflictThr, double z1,
                    double z2, double maxBP, bool noBP, double dflt, bool) {
  walkCandidates(
      ref, gene, start, groups, cb, rootSides, roots, species, noBP, dflt, conflictThr,
      "FindBipartFast", [&](const WalkedCandidate& walked) {
        if (walked.compatibleRoots.empty())
          return false;
        if (!judgeSet(ref, gene, walked.group, walked.complement, cbByGroup, conflictThr, noBP,
                      dflt)
                 .accepted)
          return false;
        const SetVerdict rest = judgeSet(ref, gene, walked.complement, walked.group, cbByGroup,
                                         conflictThr, noBP, dflt);
        events.addMultiRootsEvent(walked.compatibleRoots, walked.group,
                                  supportValues(cb, walked.group));
        if (!rest.accepted)
          ProcessTreeFast(*rest.refTree, *rest.geneTree, alnFile, events, rootSides,
                          walked.compatibleRoots, walked.complement, cbByGroup, geneTreeByGroup,
                          refTreeByGroup, methodCode, methodOrder, conflictThr, z1, z2, maxBP,
                          DEFAULT_SUPPORT);
        return true;
      });
}
