/*
 * Orders candidate groups by the supports of the conflicts they resolve. Each group is scored,
 * filtered or split into significant and other parts by threshold, and exact score ties across the
 * two parts are reported. The placing walk then fixes the order, and each placed group's species
 * and supports are stored.
 */
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

#include "model/CommonBipart.h"
#include "model/MiscUtilities.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::RunFailure;

const char* const WHERE = "CommonBipart::computeCommonBipartOrderBP. PB: ";

// The number of significant scores (repeats counted) that some other score equals.
size_t countSharedScores(const std::vector<ScoredGroup>& scored) {
  // Scores are compared exactly here, not within tol. Example: significant scores {1.0, 1.0, 0.5}
  // and others {1.0} give 2.
  std::map<double, size_t> significant;
  std::map<double, size_t> others;
  for (const ScoredGroup& group : scored)
    ++(group.firstPart ? significant : others)[group.score];
  size_t shared = 0;
  for (const auto& entry : significant)
    if (others.count(entry.first) != 0)
      shared += entry.second;
  return shared;
}

}  // namespace

void CommonBipart::computeCommonBipartOrderBP(const std::string& treename, double thresh,
                                              double threshSig, double tol, double maxBP,
                                              bool sigFirst, bool noBP, double dflt) {
  const std::vector<CandidateGroup> groups = findCandidateGroups(treename, noBP, dflt, false);
  // A divisor of zero, below zero, infinite or not a number turns the scores
  // into infinities, reversed values, zeros or NaN: no order could be trusted.
  if (!(maxBP > 0) || std::isinf(maxBP)) {
    std::ostringstream text;
    text << WHERE << "the support divisor maxBP must be a positive finite number, not " << maxBP
         << ".";
    throw RunFailure(text.str());
  }

  // placeable runs parallel to scored, so each index returned by placeGroupsByScore maps back to
  // its group; the pointers stay valid while the local groups lives.
  std::vector<const CandidateGroup*> placeable;
  std::vector<ScoredGroup> scored;
  for (const CandidateGroup& group : groups) {
    // Example: supports {80, 100} with maxBP 100 score 0.8^5 + 1^5 = 1.32768.
    const double score = sumpow5(divvec(group.supports, maxBP));
    if (std::isnan(score))
      throw RunFailure(std::string(WHERE) + "the score of the candidate group " +
                       joinedText(group.species) + " is not a number (supports " +
                       joinedText(group.supports) + ").");
    // supports is never empty here: without keepUnresolving, every group resolves at least one
    // conflict.
    const double best = *std::max_element(group.supports.begin(), group.supports.end());
    // With sigFirst every group is placed and firstPart marks whether it reaches threshSig;
    // without it, only groups reaching thresh are kept, all in the first part.
    if (sigFirst || best >= thresh) {
      placeable.push_back(&group);
      scored.push_back({score, group.brlenDiff, !sigFirst || best >= threshSig});
    }
  }
  if (sigFirst) {
    const size_t shared = countSharedScores(scored);
    if (shared != 0) {
      std::cout << "CommonBipart::orderBlablaBP : " << std::endl;
      std::cout << "Des TH signif et non significatifs ont un meme score... Cela arrive : "
                << shared << " fois ! " << std::endl;
    }
  }

  rmGpOrder_.clear();
  // placeable keeps the ascending species order of groups, as the walk requires.
  for (size_t i : placeGroupsByScore(scored, tol)) {
    rmGpOrder_.push_back(placeable[i]->species);
    mapGpBpConflictBipsRm_[placeable[i]->species] = placeable[i]->supports;
  }
}
