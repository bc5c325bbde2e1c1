/*
 * Holds the bipartition tables of two trees and pairs the splits both hold once, at construction.
 * Each name-taking operation first maps the name to tree 1 or 2 and throws for any other name. The
 * branch-length differences of shared bipartitions are filled lazily: getMapBipDiffBrlen runs
 * computeCommonBipartOrderLG when no order is flagged yet. findCandidateGroups gathers the named
 * tree's conflicts, their supports and lengths, and both sides of every shared bipartition. It
 * passes them to findResolvedConflicts and returns the sides sorted by species list, each with the
 * data of the conflicts it resolves.
 */
#include "model/CommonBipart.h"

#include <Bpp/Exceptions.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"

namespace {

using tarnvel::RunFailure;

// The calling method's name goes into the message, so the error says which accessor got the
// unknown name.
std::string unknownTreeText(const std::string& function) {
  return "CommonBipart::" + function +
         "(string treename) : \n"
         "The specified treename does not correspond to this CommonBipart object.";
}

}  // namespace

CommonBipart::CommonBipart() = default;

CommonBipart::CommonBipart(const PhyloTree& tree1, const PhyloTree& tree2, const std::string& name1,
                           const std::string& name2)
    : treename1_(name1), treename2_(name2), bipart1_(tree1), bipart2_(tree2) {
  // The pairing is done only here; every later query reads commonBiparts_ instead of comparing
  // splits again.
  commonBiparts_ = pairIdenticalSplits(bipart1_.getSplitTable(), bipart2_.getSplitTable());
}

// The first name is tested first, so when both trees carry the same name every lookup resolves to
// tree 1.
int CommonBipart::treeNumber(const std::string& treename) const {
  if (treename == treename1_)
    return 1;
  if (treename == treename2_)
    return 2;
  return 0;
}

const MyBipart* CommonBipart::getBipart(const std::string& treename) const {
  switch (treeNumber(treename)) {
    case 1:
      return &bipart1_;
    case 2:
      return &bipart2_;
    default:
      throw bpp::Exception(unknownTreeText("getBipart"));
  }
}

std::vector<double> CommonBipart::getLgBipart(const std::string& treename) const {
  switch (treeNumber(treename)) {
    case 1:
      return bipart1_.get_lg_bipart();
    case 2:
      return bipart2_.get_lg_bipart();
    default:
      throw bpp::Exception(unknownTreeText("getLgBipart"));
  }
}

std::map<unsigned int, unsigned int> CommonBipart::getCommonBiparts() const {
  return commonBiparts_;
}

std::vector<unsigned int> CommonBipart::getDiffBipart(const std::string& treename) const {
  const int tree = treeNumber(treename);
  if (tree == 0)
    throw RunFailure("CommonBipart::getDiffBipart. PB: unknown tree name. ");
  const MyBipart& bipart = tree == 1 ? bipart1_ : bipart2_;
  // Partners are marked, then unmarked indices are collected, which yields ascending order in one
  // pass. Example: 5 bipartitions in tree 1 and pairs {0→3, 2→1} mark 0 and 2, giving conflicts
  // {1, 3, 4}.
  std::vector<bool> shared(bipart.getNumberOfBipartitions(), false);
  for (const auto& pair : commonBiparts_)
    shared[tree == 1 ? pair.first : pair.second] = true;
  std::vector<unsigned int> conflicts;
  for (unsigned int i = 0; i < shared.size(); ++i)
    if (!shared[i])
      conflicts.push_back(i);
  return conflicts;
}

bool CommonBipart::hasDiffBipart(const std::string& treename, double threshold, bool noBP,
                                 double dflt) const {
  const std::vector<unsigned int> conflicts = getDiffBipart(treename);
  const MyBipart* bipart = getBipart(treename);
  bool reached = false;
  // The loop does not stop at the first support reaching the threshold, so every conflict's
  // support is read.
  for (unsigned int k : conflicts)
    if (bipart->getBipartBP(k, noBP, dflt) >= threshold)
      reached = true;
  return reached;
}

std::map<unsigned int, double> CommonBipart::getMapBipDiffBrlen(const std::string& treename,
                                                                bool absolute) {
  if (!orderedLg_)
    computeCommonBipartOrderLG(absolute);
  switch (treeNumber(treename)) {
    case 1:
      return mapBipDiffBrlen1_;
    case 2:
      return mapBipDiffBrlen2_;
    default:
      throw RunFailure("CommonBipart::getMapBipDiffBrlen. PB: unknown tree name. ");
  }
}

void CommonBipart::computeCommonBipartOrderLG(bool absolute) {
  // Only the order lists are cleared; the two maps are overwritten key by key, which covers them
  // because commonBiparts_ is set only by the constructor.
  bipartOrderPositions_.clear();
  bipartTree1Order_.clear();
  diffBrlens_.clear();
  const std::vector<double> lengths1 = getLgBipart(treename1_);
  const std::vector<double> lengths2 = getLgBipart(treename2_);
  std::vector<unsigned int> tree1Indices;
  for (const auto& pair : commonBiparts_) {
    // Tree 1 minus tree 2: lengths 0.3 and 0.5 give -0.2, or 0.2 when absolute.
    double d = lengths1[pair.first] - lengths2[pair.second];
    if (absolute && d < 0)
      d = -d;
    mapBipDiffBrlen1_[pair.first] = d;
    mapBipDiffBrlen2_[pair.second] = d;
    diffBrlens_.push_back(d);
    tree1Indices.push_back(pair.first);
  }
  // Positions by decreasing difference; equal differences keep ascending
  // position order, which is ascending tree-1 index order.
  std::vector<int> positions(diffBrlens_.size());
  std::iota(positions.begin(), positions.end(), 0);
  // Example: differences [0.1, 0.4, 0.1] give positions [1, 0, 2]; the tie between 0 and 2 keeps
  // its original order.
  std::stable_sort(positions.begin(), positions.end(),
                   [this](int a, int b) { return diffBrlens_[a] > diffBrlens_[b]; });
  for (int q : positions) {
    bipartOrderPositions_.push_back(q);
    bipartTree1Order_.push_back(tree1Indices[static_cast<size_t>(q)]);
  }
  orderedLg_ = true;
}

std::vector<CandidateGroup> CommonBipart::findCandidateGroups(const std::string& treename,
                                                              bool noBP, double dflt,
                                                              bool keepUnresolving) {
  // These two calls come before the empty check, so an unknown name still fails and the
  // differences get computed even when no bipartition is shared.
  const std::vector<unsigned int> conflicts = getDiffBipart(treename);
  std::map<unsigned int, double> differences = getMapBipDiffBrlen(treename, true);
  const bool first = treeNumber(treename) == 1;
  const MyBipart& named = first ? bipart1_ : bipart2_;
  const MyBipart& other = first ? bipart2_ : bipart1_;
  if (commonBiparts_.empty())
    return {};

  std::vector<double> supports;
  std::vector<double> lengths;
  // Kept by position in conflicts, the same positions findResolvedConflicts reports, so
  // resolved[g] indexes these lists directly.
  for (unsigned int k : conflicts) {
    supports.push_back(named.getBipartBP(k, noBP, dflt));
    lengths.push_back(named.getBipartBrLen(k));
  }
  // Both sides of each shared bipartition, with its difference.
  std::vector<SpeciesBitset> sides;
  std::vector<double> sideDiffs;
  std::vector<unsigned int> sideSplits;
  // Sides 2i and 2i + 1 are side 0 and its complement of sideSplits[i], the layout
  // findResolvedConflicts expects with groupSplits.
  for (const auto& pair : commonBiparts_) {
    const unsigned int shared = first ? pair.first : pair.second;
    sideSplits.push_back(shared);
    const SpeciesBitset& side0 = named.getSide0Bits(shared);
    sides.push_back(side0);
    sides.push_back(side0.complement());
    sideDiffs.insert(sideDiffs.end(), 2, differences[shared]);
  }
  const std::vector<std::vector<size_t>> resolved = findResolvedConflicts(
      named.getSplitTable(), other.getSplitTable(), conflicts, sides, &sideSplits);

  // Keyed by species: the map sorts the groups, and a group met twice keeps
  // the difference of its last bipartition.
  std::map<std::vector<std::string>, CandidateGroup> bySpecies;
  for (size_t g = 0; g < sides.size(); ++g) {
    if (resolved[g].empty() && !keepUnresolving)
      continue;
    CandidateGroup group;
    group.species = named.getSplitTable().toNames(sides[g]);
    group.brlenDiff = sideDiffs[g];
    for (size_t q : resolved[g]) {
      group.supports.push_back(supports[q]);
      group.lengths.push_back(lengths[q]);
    }
    // The map orders groups by ascending species list, the order placeGroupsByScore requires of
    // its input.
    CandidateGroup& slot = bySpecies[group.species];
    slot = std::move(group);
  }
  std::vector<CandidateGroup> groups;
  groups.reserve(bySpecies.size());
  for (auto& entry : bySpecies)
    groups.push_back(std::move(entry.second));
  return groups;
}

void CommonBipart::printBipartOrder() const {
  // Without a computed order bipartTree1Order_ is empty or stale, so nothing is printed.
  if (!orderedLg_) {
    std::cerr << "CommonBipart::printBipartOrder(): will work only if areOrderedLg() is true"
              << std::endl;
    return;
  }
  for (unsigned int index : bipartTree1Order_)
    bipart1_.printBipart(index);
}
