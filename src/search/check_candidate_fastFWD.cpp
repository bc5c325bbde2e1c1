/*
 * Implements the Fast search's candidate checks. The acceptance test runs a zero-length test, the
 * shared quartet check, the compatible rootings, and the agreement of both trees cut down to the
 * group's species, stopping at the first failure. Agreement results are cached per sorted species
 * set, and only the supports of the conflicting gene bipartitions are kept, so a later query on
 * the same set can answer without cutting the trees. The conflict-zone check walks the gene tree
 * path from the group's node to each supported conflict. It intersects the rootings voted by the
 * shared nodes on that path, and each shared node's vote is computed once per ConflictZone.
 */
#include "search/check_candidate_fastFWD.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <unordered_map>

#include "model/SequenceTypeConstants.h"
#include "model/SplitTable.h"
#include "model/TreeRestriction.h"
#include "search/Trace.h"

namespace {

// The conflict zone of one group: the gene tree's nodes by id, its shared
// nodes, and, worked out once per shared node, the rootings that node votes
// for. Rootings are handled as bits over the positions of the distinct root
// numbers in ascending order.
class ConflictZone {
 public:
  // Roots are renumbered by their position in the sorted, deduplicated list: a list {7, 3, 7}
  // gives positions 3→0 and 7→1, and rooting bitsets of two bits. When the group is no side of a
  // gene bipartition, the constructor returns early with groupNode_ null. rootingsInZone
  // dereferences that node, so callers must test hasGroupNode first. The group's own node is kept
  // out of the shared map because it ends every path.
  ConflictZone(const PhyloTree& geneTree, const std::vector<std::string>& group,
               const CommonBipart& common, const MyBipart& geneBiparts,
               const RootSides& rootSides, const std::vector<unsigned int>& roots)
      : geneTree_(geneTree),
        geneBiparts_(geneBiparts),
        rootSides_(rootSides),
        roots_(roots),
        ascending_(roots) {
    std::sort(ascending_.begin(), ascending_.end());
    ascending_.erase(std::unique(ascending_.begin(), ascending_.end()), ascending_.end());
    for (size_t p = 0; p < ascending_.size(); ++p)
      rootPosition_.emplace(ascending_[p], p);
    // Every node is indexed by id once, so the bipartition lookups here and in each zone query are
    // hash lookups.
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

  // The root numbers, ascending, each once.
  const std::vector<unsigned int>& ascendingRoots() const { return ascending_; }

  // The rootings for which every node strictly between the group's node and
  // the node of gene bipartition `conflict` votes: a node of a conflicting
  // bipartition votes for every rooting, a shared node for the rootings that
  // do not keep its group-side clade on one side.
  SpeciesBitset rootingsInZone(unsigned int conflict) {
    const bpp::Node* conflictNode = nodeOf(geneBiparts_.getBipartNodeId(conflict));
    const std::vector<const bpp::Node*> path =
        bpp::TreeTemplateTools::getPathBetweenAnyTwoNodes(*groupNode_, *conflictNode, false);
    // The zone starts with every rooting set. A node missing from the shared map leaves it
    // unchanged, so only shared nodes remove rootings. Example: shared nodes voting {0, 1} and {1,
    // 2} out of three rootings leave the zone as {1}.
    SpeciesBitset zone = SpeciesBitset(ascending_.size()).complement();
    for (const bpp::Node* node : path) {
      if (node == groupNode_ || node == conflictNode)
        continue;
      const auto shared = sharedIndex_.find(node);
      if (shared != sharedIndex_.end())
        zone &= rootingsNotKept(shared->first, shared->second);
    }
    return zone;
  }

 private:
  const bpp::Node* nodeOf(int id) const {
    const auto found = nodes_.find(id);
    return found != nodes_.end() ? found->second : geneTree_.getNode(id);  // Bio++ refuses an unknown id
  }

  // The rootings that do not keep the group-side clade of shared gene
  // bipartition `index` (with its sister) on one side, the other side's
  // species excluded.
  const SpeciesBitset& rootingsNotKept(const bpp::Node* node, unsigned int index) {
    // Votes are cached per node, so a shared node lying on the paths to several conflicts is
    // evaluated once. The returned reference stays valid because unordered_map keeps its elements
    // in place when it rehashes.
    const auto known = notKept_.find(node);
    if (known != notKept_.end())
      return known->second;
    const SpeciesBitset& side0 = geneBiparts_.getSide0Bits(index);
    SpeciesBitset groupSide = side0;
    SpeciesBitset otherSide = side0.complement();
    // The group lies wholly on one side of a shared bipartition. When it is not within side 0, the
    // two sides swap, so groupSide is always the side that holds it.
    if (!groupBits_.isSubsetOf(side0))
      std::swap(groupSide, otherSide);
    const RootVerdict verdict = compatibleRootsOfGeneSides(groupSide, otherSide);
    // The vote is the set of roots that getCompatibleRoots rejects, mapped to their positions in
    // the ascending list.
    SpeciesBitset notKept(ascending_.size());
    for (unsigned int root : verdict.at(false))
      notKept.set(rootPosition_.at(root));
    return notKept_[node] = notKept;
  }

  RootVerdict compatibleRootsOfGeneSides(const SpeciesBitset& groupSide,
                                         const SpeciesBitset& otherSide) {
    const SplitTable& gene = geneBiparts_.getSplitTable();
    // The translation table is built on first use, which happens only once some shared node needs
    // a vote.
    if (!translationReady_)
      prepareTranslation();
    // If any gene species has no position among the root sides' species, the bit form cannot be
    // built, so the name form answers instead.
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
    // The loop stops at the first unknown name. speciesPosition_ is then incomplete, but
    // allGeneSpeciesKnown_ routes every later query to the name form, so it is never read.
    for (const std::string& name : geneBiparts_.getSplitTable().getElementNames()) {
      const auto found = positions.find(name);
      if (found == positions.end()) {
        allGeneSpeciesKnown_ = false;
        break;
      }
      speciesPosition_.push_back(found->second);
    }
    translationReady_ = true;
  }

  SpeciesBitset translate(const SpeciesBitset& geneBits) const {
    SpeciesBitset bits(rootSides_.getElementNames().size());
    // Runs only when every gene species was found, so speciesPosition_ has an entry for every gene
    // position.
    for (size_t p : geneBits.positions())
      bits.set(speciesPosition_[p]);
    return bits;
  }

  const PhyloTree& geneTree_;
  const MyBipart& geneBiparts_;
  const RootSides& rootSides_;
  const std::vector<unsigned int>& roots_;
  std::vector<unsigned int> ascending_;
  std::unordered_map<unsigned int, size_t> rootPosition_;
  std::unordered_map<int, const bpp::Node*> nodes_;
  const bpp::Node* groupNode_ = nullptr;
  SpeciesBitset groupBits_;
  std::unordered_map<const bpp::Node*, unsigned int> sharedIndex_;
  std::unordered_map<const bpp::Node*, SpeciesBitset> notKept_;
  bool translationReady_ = false;
  bool allGeneSpeciesKnown_ = true;
  std::vector<size_t> speciesPosition_;
};

// The rootings found in the zone of some supported conflict, in the order
// found: conflicts in ascending index, the rootings of each in ascending root
// number; the search stops once every rooting is found.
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
  const std::vector<unsigned int>& ascending = zone.ascendingRoots();
  SpeciesBitset found(ascending.size());
  // Conflicts are taken in getDiffBipart order. The test before each one stops the search once
  // every root is accepted. With an empty root list the loop runs on but accepts nothing.
  for (unsigned int conflict : common.getDiffBipart("gene")) {
    if (accepted.size() == roots.size() && !accepted.empty())
      break;
    // Conflicts of support below the threshold have no zone. Errors from reading a support are not
    // caught here.
    if (geneBiparts.getBipartBP(conflict, noBP, dflt) < threshold)
      continue;
    // found keeps a rooting that lies in the zones of several conflicts from being added twice.
    // The inner break ends this conflict's rootings as soon as the list is complete.
    for (size_t p : zone.rootingsInZone(conflict).positions()) {
      if (found.test(p))
        continue;
      found.set(p);
      accepted.push_back(ascending[p]);
      if (accepted.size() == roots.size())
        break;
    }
  }
  return accepted;
}

// Whether a cached entry answers that the trees agree, for this reading of
// the supports (false when reading it fails: the full test then runs).
bool knownToAgree(const ConflictSupports& entry, double threshold, bool noBP, double dflt) {
  try {
    return !entry.hasDiffBipart(threshold, noBP, dflt);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

ConflictSupports::ConflictSupports(const CommonBipart& common) {
  const MyBipart& gene = *common.getBipart("gene");
  // Supports are read with noBP false, so the stored values are the branch supports themselves.
  // hasDiffBipart applies noBP and dflt at query time, so one entry serves any reading.
  const std::vector<unsigned int> conflicts = common.getDiffBipart("gene");
  supports_.reserve(conflicts.size());
  for (unsigned int k : conflicts) {
    try {
      supports_.push_back(gene.getBipartBP(k, false, 0.0));
    } catch (const tarnvel::RunFailure& failure) {
      // A failed read keeps its error under the conflict's position and adds a 0.0 placeholder, so
      // positions in supports_ stay aligned with the conflicts.
      missing_.emplace(supports_.size(), failure);
      supports_.push_back(0.0);
    }
  }
}

ConflictSupports ConflictSupports::ofTrees(const PhyloTree& ref, const PhyloTree& gene) {
  return ofSplits(ref, gene, computeTreeSplits(ref), computeTreeSplits(gene));
}

ConflictSupports ConflictSupports::ofSplits(const PhyloTree& ref, const PhyloTree& gene,
                                            const TreeSplits& refSplits,
                                            const TreeSplits& geneSplits) {
  // A gene split paired with an identical reference split is shared. Every other split is a
  // conflict, and its support is taken from the bootstrap property of its node.
  std::vector<bool> shared(geneSplits.table.getNumberOfBipartitions(), false);
  for (const auto& pair : pairIdenticalSplits(refSplits.table, geneSplits.table))
    shared[pair.second] = true;
  ConflictSupports supports;
  for (size_t k = 0; k < shared.size(); ++k) {
    if (shared[k])
      continue;
    const bpp::Node* node = geneSplits.nodes[k];
    const auto* value =
        node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP)
            ? dynamic_cast<const bpp::Number<double>*>(
                  node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
            : nullptr;
    // A missing bootstrap, or one not held as Number<double>, drops the partial result and builds
    // the full comparison instead. The missing support is then recorded with the error that
    // CommonBipart's reading gives.
    if (value == nullptr)
      return ConflictSupports(CommonBipart(ref, gene, "ref", "gene"));
    supports.supports_.push_back(value->getValue());
  }
  return supports;
}

bool ConflictSupports::hasDiffBipart(double threshold, bool noBP, double dflt) const {
  // With noBP every conflict weighs dflt, so only the existence of a conflict matters. For
  // example, two conflicts with dflt 50 and threshold 70 give false, while dflt 80 gives true.
  // Missing supports are neither read nor raised in this case.
  if (noBP)
    return !supports_.empty() && dflt >= threshold;
  // The error of the lowest-positioned missing support is thrown before any support is compared,
  // even when a read support alone would pass the threshold.
  if (!missing_.empty())
    throw missing_.begin()->second;
  // Example: supports {40, 85} give true at threshold 70 and false at threshold 90.
  return std::any_of(supports_.begin(), supports_.end(),
                     [threshold](double support) { return support >= threshold; });
}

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
  // compatibleRoots is assigned before the empty test, so the caller sees the compatible rootings
  // even when this step or the next one rejects.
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
  std::vector<std::string> key;
  CommonBipartCache::const_iterator known = cbByGroup.end();
  // Sets of three species or fewer skip both the cache and the cuts, and agree stays true: an
  // unrooted tree on three leaves has a single topology. The key is sorted, so the same set given
  // in any order finds the same entry.
  if (species.size() > 3) {
    key = species;
    std::sort(key.begin(), key.end());
    known = cbByGroup.find(key);
  }
  // A cached entry settles the answer only when it reports agreement under the current threshold
  // and support reading. A cached disagreement, or a read error, falls through to cutting the
  // trees.
  if (known != cbByGroup.end() && knownToAgree(known->second, threshold, noBP, dflt)) {
    // Whether or not the cut trees have the same topology, the answer is
    // true: the trees need not be cut.
  } else if (species.size() > 3) {
    const PhyloTreePtr refCut = cutLeavesUnrooted(refTree, cutAway);
    const PhyloTreePtr geneCut = cutLeavesUnrooted(geneTree, cutAway);
    // Both cut trees hold the same species: their splits tell the topology
    // and, when it differs, the conflicts.
    const TreeSplits refSplits = computeTreeSplits(*refCut);
    const TreeSplits geneSplits = computeTreeSplits(*geneCut);
    // Identical topologies mean agreement, and nothing is stored, so only sets whose cut trees
    // differ enter the cache.
    if (!haveSameUnrootedTopology(refSplits, geneSplits)) {
      // The key can already be present when the cached entry did not report agreement. That entry
      // is then reused as it stands rather than rebuilt, and key is left unmoved.
      auto entry = cbByGroup.find(key);
      if (entry == cbByGroup.end())
        entry = cbByGroup
                    .emplace(std::move(key), ConflictSupports::ofSplits(*refCut, *geneCut,
                                                                        refSplits, geneSplits))
                    .first;
      // hasDiffBipart can throw the stored error of a missing support here, and it is not caught.
      agree = !entry->second.hasDiffBipart(threshold, noBP, dflt);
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
  // Both keys are filled from the start, as RootVerdict requires.
  RootVerdict verdict{{true, accepted}, {false, {}}};
  if (accepted.empty()) {
    // With no accepted rooting, key false is the root list unchanged, keeping its order and any
    // repeats.
    verdict[false] = roots;
    debug::traceLine("Non");
    return verdict;
  }
  // Otherwise key false holds the roots not accepted, sorted and deduplicated. The linear find
  // makes this O(R^2) for R roots.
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
