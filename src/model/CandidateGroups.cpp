#include "model/CandidateGroups.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>

namespace {

// The sides of the bipartitions of one tree that lie inside a set P, kept as
// the largest ones, which partition the species they cover.
class SidesWithin {
 public:
  SidesWithin(const SplitTable& table, const SpeciesBitset& p) : owner_(p.size(), NONE) {
    std::vector<SpeciesBitset> inside;
    for (size_t j = 0; j < table.getNumberOfBipartitions(); ++j) {
      const SpeciesBitset& side0 = table.getSide0(j);
      if (side0.isSubsetOf(p))
        inside.push_back(side0);
      SpeciesBitset side1 = side0.complement();
      if (side1.isSubsetOf(p))
        inside.push_back(std::move(side1));
    }
    any_ = !inside.empty();
    std::vector<size_t> sizes;
    for (const SpeciesBitset& side : inside)
      sizes.push_back(side.count());
    std::vector<size_t> bySize(inside.size());
    std::iota(bySize.begin(), bySize.end(), 0);
    std::sort(bySize.begin(), bySize.end(),
              [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    // Nested or disjoint: taken from the largest down, a side that meets no
    // side kept so far is a largest one; any other lies inside a kept one.
    SpeciesBitset covered(p.size());
    for (size_t i : bySize) {
      if (sizes[i] == 0 || inside[i].intersects(covered))
        continue;
      covered |= inside[i];
      for (size_t pos : inside[i].positions())
        owner_[pos] = largest_.size();
      largest_.push_back(std::move(inside[i]));
    }
  }

  // Whether some side inside P holds all of `rest` (a part of P).
  bool holds(const SpeciesBitset& rest) const {
    if (rest.none())
      return any_;
    const size_t owner = owner_[rest.firstPosition()];
    return owner != NONE && rest.isSubsetOf(largest_[owner]);
  }

 private:
  static constexpr size_t NONE = static_cast<size_t>(-1);
  bool any_ = false;
  std::vector<SpeciesBitset> largest_;
  std::vector<size_t> owner_;  // per species, the largest side holding it
};

void removeOne(std::map<double, size_t>& counts, double score) {
  const auto found = counts.find(score);
  if (--found->second == 0)
    counts.erase(found);
}

}  // namespace

std::vector<std::vector<size_t>> findResolvedConflicts(const SplitTable& named,
                                                       const SplitTable& other,
                                                       const std::vector<unsigned int>& conflicts,
                                                       const std::vector<SpeciesBitset>& groups) {
  std::vector<std::vector<size_t>> resolved(groups.size());
  SpeciesBitset rest;
  for (size_t q = 0; q < conflicts.size(); ++q) {
    const SpeciesBitset& v = named.getSide0(conflicts[q]);
    const SpeciesBitset w = v.complement();
    const SidesWithin withinV(other, v);
    const SidesWithin withinW(other, w);
    for (size_t g = 0; g < groups.size(); ++g) {
      const bool inV = groups[g].isSubsetOf(v);
      if (!inV && !groups[g].isSubsetOf(w))
        continue;
      rest = inV ? v : w;
      rest -= groups[g];
      if ((inV ? withinV : withinW).holds(rest))
        resolved[g].push_back(q);
    }
  }
  return resolved;
}

std::vector<size_t> placeGroupsByScore(const std::vector<ScoredGroup>& groups, double tol) {
  std::map<double, std::vector<size_t>> byScore;  // groups in the given order
  std::map<double, size_t> firstPart;             // unplaced groups per score
  std::map<double, size_t> secondPart;
  std::map<double, size_t> remaining;
  for (size_t i = 0; i < groups.size(); ++i) {
    const double score = groups[i].score;
    byScore[score].push_back(i);
    ++(groups[i].firstPart ? firstPart : secondPart)[score];
    ++remaining[score];
  }

  std::vector<bool> placed(groups.size(), false);
  std::vector<size_t> order;
  std::vector<size_t> candidates;
  while (!remaining.empty()) {
    const double top = !firstPart.empty() ? firstPart.rbegin()->first : secondPart.rbegin()->first;
    candidates.clear();
    const auto addUnplaced = [&](double score) {
      for (size_t i : byScore[score])
        if (!placed[i])
          candidates.push_back(i);
    };
    addUnplaced(top);
    for (const auto& entry : remaining) {
      if (entry.first == top)
        continue;
      if (top - entry.first > tol)
        break;
      addUnplaced(entry.first);
    }
    size_t chosen = candidates.front();
    for (size_t i : candidates)
      if (groups[i].brlenDiff > groups[chosen].brlenDiff)
        chosen = i;

    placed[chosen] = true;
    order.push_back(chosen);
    const double score = groups[chosen].score;
    removeOne(firstPart.count(score) != 0 ? firstPart : secondPart, score);
    removeOne(remaining, score);
  }
  return order;
}
