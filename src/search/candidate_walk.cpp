/*
 * Drives the candidate walk: each group becomes a sorted set, is matched to a bipartition both
 * trees share, is filtered by branch length and the quartet check, then goes to the judge with the
 * rootings it fits. After each accepted group, the rootings still searched narrow to those left
 * incompatible with it.
 */
#include "search/candidate_walk.h"

#include <Bpp/Exceptions.h>

#include <algorithm>
#include <iterator>

#include "search/check_candidate.h"

namespace {

using SpeciesGroup = std::vector<std::string>;

// Sorting before erasing unique's tail removes every repeat, so {b,a,b} becomes {a,b}, the set
// form that the lookup and set_difference need.
SpeciesGroup sortedDistinct(SpeciesGroup names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The species of `species` not in `group`, both sorted without repeats.
SpeciesGroup complementOf(const SpeciesGroup& species, const SpeciesGroup& group) {
  SpeciesGroup rest;
  // set_difference needs both ranges sorted, which sortedDistinct ensures for each caller here.
  std::set_difference(species.begin(), species.end(), group.begin(), group.end(),
                      std::back_inserter(rest));
  return rest;
}

}  // namespace

void walkCandidates(const PhyloTree& ref, const PhyloTree& gene, int start,
                    const std::vector<std::vector<std::string>>& groups, const CommonBipart& cb,
                    const RootSides& rootSides, const std::vector<unsigned int>& roots,
                    const std::vector<std::string>& species, bool noBP, double dflt,
                    double conflictThr, const std::string& walkName,
                    const CandidateJudge& judge) {
  const MyBipart& refBiparts = *cb.getBipart("ref");
  const MyBipart& geneBiparts = *cb.getBipart("gene");
  // Keys are reference bipartition indices and values the matching gene indices.
  const std::map<unsigned int, unsigned int> pairing = cb.getCommonBiparts();

  // The rootings still searched: once a group is accepted for some of them,
  // the others go on with the next candidate of the same list.
  std::vector<unsigned int> walkRoots = roots;
  const SpeciesGroup sortedSpecies = sortedDistinct(species);
  // A negative start is read as 0.
  for (std::size_t i = static_cast<std::size_t>(std::max(start, 0)); i < groups.size(); ++i) {
    const SpeciesGroup group = sortedDistinct(groups[i]);
    const int refIndex = refBiparts.whichBipart(group);
    // A negative index, meaning no match in the reference tree, skips the lookup and reaches the
    // throw.
    const auto paired =
        refIndex < 0 ? pairing.end() : pairing.find(static_cast<unsigned int>(refIndex));
    if (paired == pairing.end())
      throw bpp::Exception(walkName +
                           ": a candidate group is not a side of a bipartition of both trees.");
    const unsigned int r = paired->first;
    if (refBiparts.getBipartBrLen(r) == 0.0 || geneBiparts.getBipartBrLen(paired->second) == 0.0)
      continue;
    if (!isQuartetBuenBPCheck(ref, gene, refBiparts, r, group, noBP, dflt, conflictThr))
      continue;
    const SpeciesGroup complement = complementOf(sortedSpecies, group);
    const RootVerdict verdict = getCompatibleRoots(rootSides, walkRoots, group, complement);
    // at() finds both keys because getCompatibleRoots fills the true and false lists even when
    // they are empty.
    if (!judge(WalkedCandidate{group, complement, r, verdict.at(true)}))
      continue;
    const std::vector<unsigned int> others = verdict.at(false);
    if (others.empty())
      return;
    walkRoots = others;
  }
}
