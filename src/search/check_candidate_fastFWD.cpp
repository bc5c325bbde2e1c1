#include "search/check_candidate_fastFWD.h"

#include <Bpp/Phyl/TreeTemplateTools.h>

#include <algorithm>
#include <unordered_map>

#include "model/SequenceTypeConstants.h"
#include "model/TreeRestriction.h"
#include "search/Trace.h"

namespace {

// The part of the conflict zone search that reads the trees: the nodes of the
// gene tree by id, the shared nodes, and the rootings each shared node does
// not keep, worked out once per node.
class ConflictZone {
 public:
  ConflictZone(const PhyloTree& geneTree, const std::vector<std::string>& group,
               const CommonBipart& common, const MyBipart& geneBiparts,
               const RootSides& rootSides, const std::vector<unsigned int>& roots)
      : geneTree_(geneTree),
        geneBiparts_(geneBiparts),
        rootSides_(rootSides),
        roots_(roots) {
    for (const bpp::Node* node : geneTree.getNodes())
      nodes_.emplace(node->getId(), node);
    const int groupIndex = geneBiparts.whichBipart(group);
    if (groupIndex < 0)
      return;
    groupNode_ = nodeOf(geneBiparts.getBipartNodeId(static_cast<unsigned int>(groupIndex)));
    geneBiparts.getSplitTable().toBits(group, groupBits_);
    for (const auto& pair : common.getCommonBiparts()) {
      const bpp::Node* node = nodeOf(geneBiparts.getBipartNodeId(pair.second));
      if (node != groupNode_)
        sharedIndex_[node] = pair.second;
    }
  }

  bool hasGroupNode() const { return groupNode_ != nullptr; }

  // The nodes strictly between the group's node and the node of gene
  // bipartition `conflict`, and the votes each gives: every root for a
  // conflicting node, the roots it does not keep for a shared node.
  // Returns how many nodes voted.
  size_t vote(unsigned int conflict, std::map<unsigned int, size_t>& votes) {
    const bpp::Node* conflictNode = nodeOf(geneBiparts_.getBipartNodeId(conflict));
    const std::vector<const bpp::Node*> path =
        bpp::TreeTemplateTools::getPathBetweenAnyTwoNodes(*groupNode_, *conflictNode, false);
    size_t voters = 0;
    for (const bpp::Node* node : path) {
      if (node == groupNode_ || node == conflictNode)
        continue;
      ++voters;
      const auto shared = sharedIndex_.find(node);
      const std::vector<unsigned int>& voted =
          shared == sharedIndex_.end() ? roots_ : rootsNotKept(shared->first, shared->second);
      for (unsigned int root : voted)
        ++votes[root];
    }
    return voters;
  }

 private:
  const bpp::Node* nodeOf(int id) const {
    const auto found = nodes_.find(id);
    return found != nodes_.end() ? found->second : geneTree_.getNode(id);  // Bio++ refuses an unknown id
  }

  // The roots that do not keep the group-side clade of shared gene
  // bipartition `index` (with its sister) on one side, the other side's
  // species excluded.
  const std::vector<unsigned int>& rootsNotKept(const bpp::Node* node, unsigned int index) {
    const auto known = notKept_.find(node);
    if (known != notKept_.end())
      return known->second;
    const SpeciesBitset& side0 = geneBiparts_.getSide0Bits(index);
    SpeciesBitset groupSide = side0;
    SpeciesBitset otherSide = side0.complement();
    if (!groupBits_.isSubsetOf(side0))
      std::swap(groupSide, otherSide);
    const RootVerdict verdict = compatibleRootsOfGeneSides(groupSide, otherSide);
    return notKept_[node] = verdict.at(false);
  }

  RootVerdict compatibleRootsOfGeneSides(const SpeciesBitset& groupSide,
                                         const SpeciesBitset& otherSide) {
    const SplitTable& gene = geneBiparts_.getSplitTable();
    if (!translationReady_)
      prepareTranslation();
    if (!allGeneSpeciesKnown_)
      return getCompatibleRoots(rootSides_, roots_, gene.toNames(groupSide),
                                gene.toNames(otherSide));
    return getCompatibleRoots(rootSides_, roots_, translate(groupSide), translate(otherSide));
  }

  // The position among the root sides' species of each gene species.
  void prepareTranslation() {
    std::unordered_map<std::string, size_t> positions;
    const std::vector<std::string>& rootSpecies = rootSides_.getElementNames();
    for (size_t p = 0; p < rootSpecies.size(); ++p)
      positions.emplace(rootSpecies[p], p);
    for (const std::string& name : geneBiparts_.getSplitTable().getElementNames()) {
      const auto found = positions.find(name);
      if (found == positions.end()) {
        allGeneSpeciesKnown_ = false;
        break;
      }
      rootPosition_.push_back(found->second);
    }
    translationReady_ = true;
  }

  SpeciesBitset translate(const SpeciesBitset& geneBits) const {
    SpeciesBitset bits(rootSides_.getElementNames().size());
    for (size_t p : geneBits.positions())
      bits.set(rootPosition_[p]);
    return bits;
  }

  const PhyloTree& geneTree_;
  const MyBipart& geneBiparts_;
  const RootSides& rootSides_;
  const std::vector<unsigned int>& roots_;
  std::unordered_map<int, const bpp::Node*> nodes_;
  const bpp::Node* groupNode_ = nullptr;
  SpeciesBitset groupBits_;
  std::unordered_map<const bpp::Node*, unsigned int> sharedIndex_;
  std::unordered_map<const bpp::Node*, std::vector<unsigned int>> notKept_;
  bool translationReady_ = false;
  bool allGeneSpeciesKnown_ = true;
  std::vector<size_t> rootPosition_;
};

// The rootings found in the zone of some supported conflict, in the order found.
std::vector<unsigned int> conflictZoneRoots(const PhyloTree& geneTree,
                                            const std::vector<std::string>& group,
                                            const CommonBipart& common,
                                            const MyBipart& geneBiparts,
                                            const RootSides& rootSides,
                                            const std::vector<unsigned int>& roots,
                                            double threshold, bool noBP, double dflt) {
  ConflictZone zone(geneTree, group, common, geneBiparts, rootSides, roots);
  std::vector<unsigned int> accepted;
  if (!zone.hasGroupNode())
    return accepted;
  const auto isAccepted = [&accepted](unsigned int root) {
    return std::find(accepted.begin(), accepted.end(), root) != accepted.end();
  };
  for (unsigned int conflict : common.getDiffBipart("gene")) {
    if (geneBiparts.getBipartBP(conflict, noBP, dflt) < threshold)
      continue;
    std::map<unsigned int, size_t> votes;
    for (unsigned int root : roots)
      votes[root] = 0;
    const size_t voters = zone.vote(conflict, votes);
    for (const auto& entry : votes) {
      if (entry.second != voters)
        continue;
      if (!isAccepted(entry.first))
        accepted.push_back(entry.first);
      if (accepted.size() == roots.size())
        break;
    }
    if (!accepted.empty() && accepted.size() == roots.size())
      break;
  }
  return accepted;
}

}  // namespace

bool isGroupOKToRM(const PhyloTree& refTree, const PhyloTree& geneTree,
                   const MyBipart& refBiparts, const MyBipart& geneBiparts,
                   unsigned int refIndex, unsigned int geneIndex,
                   const std::vector<std::string>& group,
                   const std::vector<std::string>& complement, CommonBipartCache& cbByGroup,
                   const RootSides& rootSides, const std::vector<unsigned int>& roots,
                   std::vector<unsigned int>& compatibleRoots, double threshold, bool noBP,
                   double dflt) {
  debug::traceLine("isGroupOKToRM");
  const debug::TraceLevel level;

  const double refLength = refBiparts.getBipartBrLen(refIndex);
  const double geneLength = geneBiparts.getBipartBrLen(geneIndex);
  if ((refLength == 0.0 || geneLength == 0.0) && group.size() >= 2) {
    debug::traceLine("Longueur nulle ! Grp pas OK");
    return false;
  }
  if (!isQuartetBuenBPCheck(refTree, geneTree, refBiparts, refIndex, group, noBP, dflt,
                            threshold)) {
    debug::traceLine("Quartet pas OK");
    return false;
  }
  compatibleRoots = getCompatibleRoots(rootSides, roots, group, complement).at(true);
  if (compatibleRoots.empty()) {
    debug::traceLine("Pas de racines compatibles !");
    return false;
  }
  if (!areStatAgreeingSubtrees(refTree, geneTree, group, complement, cbByGroup, threshold, noBP,
                               dflt)) {
    debug::traceLine("Sous-arbres incompatibles ! Grp pas OK");
    return false;
  }
  debug::traceLine("Grp OK");
  return true;
}

bool areStatAgreeingSubtrees(const PhyloTree& refTree, const PhyloTree& geneTree,
                             const std::vector<std::string>& species,
                             const std::vector<std::string>& cutAway,
                             CommonBipartCache& cbByGroup, double threshold, bool noBP,
                             double dflt) {
  debug::traceLine("areStatAgreeingSubtrees");
  const debug::TraceLevel level;

  bool agree = true;
  if (species.size() > 3) {
    const PhyloTreePtr refCut = cutLeavesUnrooted(refTree, cutAway);
    const PhyloTreePtr geneCut = cutLeavesUnrooted(geneTree, cutAway);
    if (!haveSameUnrootedTopology(*refCut, *geneCut)) {
      std::vector<std::string> key = species;
      std::sort(key.begin(), key.end());
      auto entry = cbByGroup.find(key);
      if (entry == cbByGroup.end())
        entry = cbByGroup.emplace(key, CommonBipart(*refCut, *geneCut, "ref", "gene")).first;
      agree = !entry->second.hasDiffBipart("gene", threshold, noBP, dflt);
    }
  }
  debug::traceLine("Résultat: ", agree ? 1 : 0);
  return agree;
}

RootVerdict checkRmNSTHConflictZone(const PhyloTree& geneTree,
                                    const std::vector<std::string>& group,
                                    const CommonBipart& common, const MyBipart& geneBiparts,
                                    const RootSides& rootSides,
                                    const std::vector<unsigned int>& roots, double threshold,
                                    bool noBP, double dflt) {
  debug::traceLine("checkRmNSTHConflictZone");
  const debug::TraceLevel level;

  const std::vector<unsigned int> accepted = conflictZoneRoots(
      geneTree, group, common, geneBiparts, rootSides, roots, threshold, noBP, dflt);
  RootVerdict verdict{{true, accepted}, {false, {}}};
  if (accepted.empty()) {
    verdict[false] = roots;
    debug::traceLine("Non");
    return verdict;
  }
  std::vector<unsigned int> others;
  for (unsigned int root : roots)
    if (std::find(accepted.begin(), accepted.end(), root) == accepted.end())
      others.push_back(root);
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  verdict[false] = others;
  debug::traceLine("Oui pour ", accepted.size(), " racines");
  return verdict;
}
