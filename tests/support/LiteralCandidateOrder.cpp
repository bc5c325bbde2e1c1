/*
 * Builds, for each side of each shared bipartition, the supports and lengths of the named tree's
 * conflicting bipartitions that it can explain. It then orders the groups by a support score
 * (literalOrderBP) or a length sum (literalOrderLG). Both orders run place, which repeatedly
 * chooses among groups whose scores lie near the highest score left. Ties are broken by the larger
 * brlenDiff.
 */
#include "support/LiteralCandidateOrder.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "model/MiscUtilities.h"

namespace tarnvel_test {

namespace {

using Sides = std::map<unsigned int, std::vector<std::vector<std::string>>>;

// set_difference needs both `names` and `group` sorted; the result keeps the order of `names`.
SpeciesGroup withoutGroup(const std::vector<std::string>& names, const SpeciesGroup& group) {
  SpeciesGroup rest;
  std::set_difference(names.begin(), names.end(), group.begin(), group.end(),
                      std::back_inserter(rest));
  return rest;
}

// Also needs both ranges sorted: {A,B,C} holds {A,C}, but an unsorted `names` could miss it.
bool holdsAll(const std::vector<std::string>& names, const SpeciesGroup& group) {
  return std::includes(names.begin(), names.end(), group.begin(), group.end());
}

// The other tree's bipartitions with `group` taken out of both sides.
std::vector<std::vector<SpeciesGroup>> withoutGroup(const Sides& sides, const SpeciesGroup& group) {
  std::vector<std::vector<SpeciesGroup>> rests;
  for (const auto& entry : sides)
    rests.push_back({withoutGroup(entry.second[0], group), withoutGroup(entry.second[1], group)});
  return rests;
}

// Whether the conflict's side v without the group is a side of some
// bipartition of the other tree without the group.
bool matchesSome(const SpeciesGroup& r, const std::vector<std::vector<SpeciesGroup>>& otherRests) {
  for (const std::vector<SpeciesGroup>& rest : otherRests)
    if (r == rest[0] || r == rest[1])
      return true;
  return false;
}

// The placing walk, on a score list and the groups under each score.
std::vector<SpeciesGroup> place(std::vector<double> scoreList,
                                std::map<double, std::vector<SpeciesGroup>>& byScore,
                                const std::map<SpeciesGroup, double>& scoreOf,
                                const std::map<SpeciesGroup, LiteralGroup>& groups, double tol) {
  // Groups already placed; a group listed under several scores is placed only once.
  std::vector<SpeciesGroup> picked;
  const auto notPicked = [&](const SpeciesGroup& group) {
    return std::find(picked.begin(), picked.end(), group) == picked.end();
  };
  while (!scoreList.empty()) {
    const double top = scoreList.front();
    std::vector<SpeciesGroup> candidates;
    for (const SpeciesGroup& group : byScore[top])
      if (notPicked(group))
        candidates.push_back(group);
    // Other scores join only while they lie within tol of top. The scan runs upward from the
    // lowest value and stops at the first one more than tol below top. With scores 0.9, 0.8, 0.5
    // and tol 0.15, 0.5 is seen first and ends the scan, so only the groups at 0.9 are candidates.
    std::vector<double> values(scoreList);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (double u : values) {
      if (u == top)
        continue;
      if (top - u > tol)
        break;
      for (const SpeciesGroup& group : byScore[u])
        if (notPicked(group))
          candidates.push_back(group);
    }
    SpeciesGroup chosen;
    if (candidates.size() == 1) {
      chosen = candidates.front();
    } else {
      double largest = groups.at(candidates.front()).brlenDiff;
      for (const SpeciesGroup& group : candidates)
        largest = std::max(largest, groups.at(group).brlenDiff);
      for (const SpeciesGroup& group : candidates)
        if (groups.at(group).brlenDiff == largest) {
          chosen = group;
          break;
        }
    }
    picked.push_back(chosen);
    // Each pass picks one group and hands its score to vector_remove_first; the walk runs until
    // scoreList is empty.
    scoreList = vector_remove_first(scoreList, scoreOf.at(chosen));
  }
  return picked;
}

}  // namespace

std::map<SpeciesGroup, LiteralGroup> literalCandidateGroups(CommonBipart& common,
                                                            const TreeNames& names, bool noBP,
                                                            double dflt) {
  const std::vector<unsigned int> conflicts = common.getDiffBipart(names.named);
  // The map is a copy, so operator[] below gives 0 for a shared index it lacks without touching
  // common.
  std::map<unsigned int, double> differences = common.getMapBipDiffBrlen(names.named, true);
  // The other tree is whichever name is not names.named; shared indices are read from the matching
  // half of each common pair.
  const bool first = names.named == names.first;
  const MyBipart* named = common.getBipart(first ? names.first : names.second);
  const MyBipart* other = common.getBipart(first ? names.second : names.first);
  const Sides namedSides = named->getMapBipart();
  const Sides otherSides = other->getMapBipart();

  std::map<SpeciesGroup, LiteralGroup> groups;
  for (const auto& pair : common.getCommonBiparts()) {
    const unsigned int shared = first ? pair.first : pair.second;
    for (const SpeciesGroup& group : namedSides.at(shared)) {
      // Filled once per group, on its first conflict that holds the group within one side, and
      // reused for that group's remaining conflicts.
      std::vector<std::vector<SpeciesGroup>> otherRests;  // the same for every conflict
      LiteralGroup literal;
      literal.brlenDiff = differences[shared];
      for (unsigned int k : conflicts) {
        const double support = named->getBipartBP(k, noBP, dflt);
        const double length = named->getBipartBrLen(k);
        const std::vector<std::string>& v = namedSides.at(k)[0];
        const std::vector<std::string>& w = namedSides.at(k)[1];
        // A conflict counts only when the group lies wholly on one of its sides.
        if (!holdsAll(v, group) && !holdsAll(w, group))
          continue;
        if (otherRests.empty())
          otherRests = withoutGroup(otherSides, group);
        // Only side 0 of the conflict, minus the group, is matched against the other tree. Each
        // match adds that conflict's support and length as a pair at the same position.
        if (matchesSome(withoutGroup(v, group), otherRests)) {
          literal.supports.push_back(support);
          literal.lengths.push_back(length);
        }
      }
      groups[group] = literal;
    }
  }
  return groups;
}

LiteralOrder literalOrderBP(const std::map<SpeciesGroup, LiteralGroup>& groups, double thresh,
                            double threshSig, double tol, double maxBP, bool sigFirst) {
  std::map<double, std::vector<SpeciesGroup>> byScore;
  std::map<SpeciesGroup, double> scoreOf;
  std::vector<double> significant;
  std::vector<double> others;
  for (const auto& entry : groups) {
    const std::vector<double>& supports = entry.second.supports;
    // Groups that explain no conflict get no score and never enter the order.
    if (supports.empty())
      continue;
    const double best = *std::max_element(supports.begin(), supports.end());
    // Without sigFirst, a group whose best support is below thresh is dropped, and every kept
    // score counts as significant. With sigFirst, no group is dropped; scores of groups whose best
    // support reaches threshSig come first.
    if (!sigFirst && best < thresh)
      continue;
    const double score = sumpow5(divvec(supports, maxBP));
    byScore[score].push_back(entry.first);
    scoreOf[entry.first] = score;
    (!sigFirst || best >= threshSig ? significant : others).push_back(score);
  }
  std::sort(significant.begin(), significant.end(), std::greater<double>());
  std::sort(others.begin(), others.end(), std::greater<double>());
  // Each part is sorted from highest to lowest and the others follow the significant ones, so
  // place always starts from the top of the significant part.
  significant.insert(significant.end(), others.begin(), others.end());

  LiteralOrder result;
  result.order = place(significant, byScore, scoreOf, groups, tol);
  for (const SpeciesGroup& group : result.order)
    result.supportsMap[group] = groups.at(group).supports;
  return result;
}

LiteralOrder literalOrderLG(const std::map<SpeciesGroup, LiteralGroup>& groups, double tol) {
  std::map<double, std::vector<SpeciesGroup>> byDiff;
  std::map<double, std::vector<SpeciesGroup>> byScore;
  std::map<SpeciesGroup, double> scoreOf;
  std::vector<double> scoreList;
  for (const auto& entry : groups) {
    // byDiff holds every group, including those without supports.
    byDiff[entry.second.brlenDiff].push_back(entry.first);
    if (entry.second.supports.empty())
      continue;
    // The score is the sum of the matched conflict lengths, e.g. lengths 1 and 0.5 give 1.5.
    double summed = 0;
    for (double length : entry.second.lengths)
      summed += length;
    byScore[summed].push_back(entry.first);
    scoreOf[entry.first] = summed;
    scoreList.push_back(summed);
  }
  std::sort(scoreList.begin(), scoreList.end(), std::greater<double>());

  LiteralOrder result;
  result.order = place(scoreList, byScore, scoreOf, groups, tol);
  // Every group is appended again after the placed ones, by brlenDiff from largest to smallest; at
  // equal brlenDiff, groups follow their map order.
  for (auto it = byDiff.rbegin(); it != byDiff.rend(); ++it)
    result.order.insert(result.order.end(), it->second.begin(), it->second.end());
  // supportsMap gets only groups with supports, so those appended without any stay out of it.
  for (const SpeciesGroup& group : result.order)
    if (!groups.at(group).supports.empty())
      result.supportsMap[group] = groups.at(group).supports;
  return result;
}

}  // namespace tarnvel_test
