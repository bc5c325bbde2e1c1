/*
 * Orders candidate species groups for removal by branch length. Each group from
 * findCandidateGroups must have a numeric difference. Groups that carry supports also need a
 * numeric sum of their lengths, and placeGroupsByScore places them first within `tol`. Every group
 * then follows once more by decreasing difference, so a scored group appears twice in rmGpOrder_.
 * Both rmGpOrder_ and mapGpBpConflictBipsRm_ are cleared and rebuilt on each call, the map keyed
 * by species list for the groups with supports.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/CommonBipart.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::RunFailure;

const char* const WHERE = "CommonBipart::computeCommonBipartOrderLG. PB: ";

}  // namespace

void CommonBipart::computeCommonBipartOrderLG(const std::string& treename, double, double tol,
                                              double, bool noBP, double dflt) {
  const std::vector<CandidateGroup> groups = findCandidateGroups(treename, noBP, dflt, true);

  std::vector<size_t> placeable;
  std::vector<ScoredGroup> scored;
  for (size_t g = 0; g < groups.size(); ++g) {
    const CandidateGroup& group = groups[g];
    // Both values are sorted on below: NaN has no place in an order.
    if (std::isnan(group.brlenDiff))
      throw RunFailure(std::string(WHERE) + "the branch-length difference of the candidate group " +
                       joinedText(group.species) + " is not a number.");
    // A group without supports is neither scored nor mapped, but it still joins the tail ordered
    // by difference.
    if (group.supports.empty())
      continue;
    double summed = 0;
    for (double length : group.lengths)
      summed += length;
    if (std::isnan(summed))
      throw RunFailure(std::string(WHERE) + "the summed branch length of the candidate group " +
                       joinedText(group.species) + " is not a number (lengths " +
                       joinedText(group.lengths) + ").");
    // placeable[i] gives the group of the i-th score; this is how the indices that
    // placeGroupsByScore returns map back past the skipped groups.
    placeable.push_back(g);
    scored.push_back({summed, group.brlenDiff, true});
  }

  rmGpOrder_.clear();
  for (size_t i : placeGroupsByScore(scored, tol))
    rmGpOrder_.push_back(groups[placeable[i]].species);
  // Then every group once more, by decreasing difference; equal differences
  // keep ascending species order.
  std::vector<size_t> byDiff(groups.size());
  std::iota(byDiff.begin(), byDiff.end(), 0);
  std::stable_sort(byDiff.begin(), byDiff.end(),
                   [&](size_t a, size_t b) { return groups[a].brlenDiff > groups[b].brlenDiff; });
  for (size_t g : byDiff)
    rmGpOrder_.push_back(groups[g].species);

  mapGpBpConflictBipsRm_.clear();
  for (const CandidateGroup& group : groups)
    if (!group.supports.empty())
      mapGpBpConflictBipsRm_[group.species] = group.supports;
}
