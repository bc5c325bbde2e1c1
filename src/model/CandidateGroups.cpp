#include "model/CandidateGroups.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <sstream>

namespace {

using Words = std::vector<uint64_t>;

using ::complementWord;

uint64_t complementWord(const Words& bits, size_t w, size_t size) {
  return complementWord(bits.data(), bits.size(), w, size);
}

// Side 0 of every bipartition of a table, word after word in one block, so
// that a scan over all of them reads memory in order.
class Side0Words {
 public:
  explicit Side0Words(const SplitTable& table)
      : count_(table.getNumberOfBipartitions() == 0 ? 0 : table.getSide0(0).words().size()),
        words_(table.getNumberOfBipartitions() * count_) {
    for (size_t j = 0; j < table.getNumberOfBipartitions(); ++j) {
      const Words& side = table.getSide0(j).words();
      std::copy(side.begin(), side.end(), words_.begin() + static_cast<std::ptrdiff_t>(j * count_));
    }
  }
  size_t bipartitions() const { return count_ == 0 ? 0 : words_.size() / count_; }
  size_t wordCount() const { return count_; }
  const uint64_t* side0(size_t j) const { return words_.data() + j * count_; }

 private:
  size_t count_;
  Words words_;
};

// A side of a bipartition: side 0 as the table holds it, or its complement.
struct Side {
  size_t index;
  bool complement;
  size_t size;
};

// The sides of the bipartitions of `table` inside `v` and inside its
// complement, in one pass over the words of side 0 of each bipartition.
// `sizes0`: the number of species on side 0 of each bipartition.
void sidesInside(const Side0Words& table, const std::vector<size_t>& sizes0, const SpeciesBitset& v,
                 std::vector<Side>& insideV, std::vector<Side>& insideW) {
  const Words& vw = v.words();
  const size_t size = v.size();
  const size_t count = table.wordCount();
  for (size_t j = 0; j < table.bipartitions(); ++j) {
    const uint64_t* s0 = table.side0(j);
    bool side0InV = true;
    bool side1InV = true;
    bool side0InW = true;
    bool side1InW = true;
    for (size_t w = 0; w < count && (side0InV || side1InV || side0InW || side1InW); ++w) {
      const uint64_t notV = complementWord(vw, w, size);
      const uint64_t side1 = complementWord(s0, count, w, size);
      side0InV = side0InV && (s0[w] & notV) == 0;
      side1InV = side1InV && (side1 & notV) == 0;
      side0InW = side0InW && (s0[w] & vw[w]) == 0;
      side1InW = side1InW && (side1 & vw[w]) == 0;
    }
    if (side0InV)
      insideV.push_back({j, false, sizes0[j]});
    if (side1InV)
      insideV.push_back({j, true, size - sizes0[j]});
    if (side0InW)
      insideW.push_back({j, false, sizes0[j]});
    if (side1InW)
      insideW.push_back({j, true, size - sizes0[j]});
  }
}

// The sides 0 of a table's bipartitions as a nesting: when they are nested
// or disjoint (the clades below the nodes of one tree), each one's species
// are its largest smaller sides plus the species in none of those. Then the
// number of species of a set V on side 0 of every bipartition comes from its
// nested sides in O(B + n), where a subset test per bipartition takes
// O(B n / 64). `nested()` is false when two sides overlap without nesting.
class NestedSides {
 public:
  explicit NestedSides(const SplitTable& table)
      : order_(table.getNumberOfBipartitions()),
        childStart_(order_.size() + 1, 0),
        ownStart_(order_.size() + 1, 0) {
    const size_t count = order_.size();
    std::vector<size_t> sizes(count);
    for (size_t j = 0; j < count; ++j)
      sizes[j] = table.getSide0(j).count();
    std::iota(order_.begin(), order_.end(), size_t(0));
    std::stable_sort(order_.begin(), order_.end(),
                     [&sizes](size_t a, size_t b) { return sizes[a] < sizes[b]; });
    const size_t n = count == 0 ? 0 : table.getSide0(0).size();
    std::vector<size_t> top(n, NONE);  // per species, the largest side seen holding it
    std::vector<size_t> seenBy(count, NONE);
    for (size_t r = 0; r < count; ++r) {
      const size_t j = order_[r];
      size_t covered = 0;
      for (size_t s : table.getSide0(j).positions()) {
        const size_t t = top[s];
        if (t == NONE) {
          own_.push_back(s);
        } else if (seenBy[t] != j) {
          seenBy[t] = j;
          children_.push_back(t);
          covered += sizes[t];
        }
        top[s] = j;
      }
      childStart_[r + 1] = children_.size();
      ownStart_[r + 1] = own_.size();
      // Each largest smaller side met holds a species of j: all are inside j
      // exactly when they and the species in none of them add up to j.
      if (covered + (ownStart_[r + 1] - ownStart_[r]) != sizes[j])
        nested_ = false;
    }
  }

  bool nested() const { return nested_; }

  // For each bipartition, the number of species of `v` on its side 0.
  void countInside(const SpeciesBitset& v, std::vector<size_t>& counts) const {
    counts.assign(order_.size(), 0);
    for (size_t r = 0; r < order_.size(); ++r) {
      size_t total = 0;
      for (size_t c = childStart_[r]; c < childStart_[r + 1]; ++c)
        total += counts[children_[c]];
      for (size_t o = ownStart_[r]; o < ownStart_[r + 1]; ++o)
        total += v.test(own_[o]) ? 1 : 0;
      counts[order_[r]] = total;
    }
  }

 private:
  static constexpr size_t NONE = static_cast<size_t>(-1);
  std::vector<size_t> order_;  // bipartitions by increasing side-0 size
  std::vector<size_t> childStart_;
  std::vector<size_t> children_;  // per rank, its largest smaller sides
  std::vector<size_t> ownStart_;
  std::vector<size_t> own_;  // per rank, its species in no smaller side
  bool nested_ = true;
};

// sidesInside from the counts of `v`'s species on each side 0 (`inV`) and
// the number of species of `v` (`sizeV`): side 0 of j is inside V when all
// its species are in V, inside W when none are; side 1 likewise from the
// rest of V.
void sidesInsideByCounts(const std::vector<size_t>& inV, size_t sizeV,
                         const std::vector<size_t>& sizes0, size_t size, std::vector<Side>& insideV,
                         std::vector<Side>& insideW) {
  for (size_t j = 0; j < inV.size(); ++j) {
    const size_t c = inV[j];
    if (c == sizes0[j])
      insideV.push_back({j, false, sizes0[j]});
    if (sizeV - c == size - sizes0[j])
      insideV.push_back({j, true, size - sizes0[j]});
    if (c == 0)
      insideW.push_back({j, false, sizes0[j]});
    if (c == sizeV)
      insideW.push_back({j, true, size - sizes0[j]});
  }
}

// `sides` by decreasing size, equal sizes in their given order: a counting
// sort over sizes 0 to `largest`, O(S + n) where a comparison sort of the
// many sides inside a large set takes O(S log S).
void bySizeDescending(const std::vector<Side>& sides, size_t largest, std::vector<size_t>& start,
                      std::vector<Side>& sorted) {
  start.assign(largest + 2, 0);
  for (const Side& side : sides)
    ++start[largest - side.size + 1];
  for (size_t k = 1; k < start.size(); ++k)
    start[k] += start[k - 1];
  sorted.resize(sides.size());
  for (const Side& side : sides)
    sorted[start[largest - side.size]++] = side;
}

// The sides of the bipartitions of one tree that lie inside a set P, kept as
// the largest ones, which partition the species they cover. Works on the
// words of side 0 of each bipartition: a side 1 is never written out.
class SidesWithin {
 public:
  // `firstSpecies`: when the sides of `table` are nested (a tree's clades),
  // the first species of side 0 and of side 1 of each bipartition (n when
  // empty), else empty. The buffers are kept from one set P to the next.
  SidesWithin(const Side0Words& table, size_t size, const std::vector<size_t>& firstSpecies)
      : table_(table), size_(size), firstSpecies_(firstSpecies), owner_(size, NONE) {}

  // Takes `inside`, the sides of the table's bipartitions that lie inside `p`.
  // `sizeP`: the number of species of `p`.
  void reset(const SpeciesBitset& p, size_t sizeP, const std::vector<Side>& inside) {
    const Words& pw = p.words();
    any_ = !inside.empty();
    std::fill(owner_.begin(), owner_.end(), NONE);
    largest_.clear();
    // Sides of equal size inside P are equal or disjoint: the sides kept do
    // not depend on the order among them.
    bySizeDescending(inside, size_, start_, sorted_);
    // Nested or disjoint: taken from the largest down, a side that meets no
    // side kept so far is a largest one; any other lies inside a kept one
    // (and then holds the first species of one, when the sides nest and P
    // misses a species).
    const bool byFirstSpecies = !firstSpecies_.empty() && sizeP < size_;
    covered_.assign(pw.size(), 0);
    for (const Side& side : sorted_) {
      if (side.size == 0)
        continue;
      if (byFirstSpecies ? owner_[firstSpecies_[2 * side.index + (side.complement ? 1 : 0)]] != NONE
                         : meets(side, covered_))
        continue;
      const uint64_t* s0 = table_.side0(side.index);
      const size_t count = table_.wordCount();
      for (size_t w = 0; w < count; ++w) {
        uint64_t word = side.complement ? complementWord(s0, count, w, size_) : s0[w];
        covered_[w] |= word;
        for (; word != 0; word &= word - 1)
          owner_[w * 64 + static_cast<size_t>(__builtin_ctzll(word))] = largest_.size();
      }
      largest_.push_back(side);
    }
  }

  // holds(P minus `group`), for `group` inside P, without writing the
  // difference out.
  bool holdsDifference(const SpeciesBitset& p, const SpeciesBitset& group) const {
    const Words& pw = p.words();
    const Words& gw = group.words();
    size_t w = 0;
    while (w < pw.size() && (pw[w] & ~gw[w]) == 0)
      ++w;
    if (w == pw.size())
      return any_;
    const size_t first = w * 64 + static_cast<size_t>(__builtin_ctzll(pw[w] & ~gw[w]));
    const size_t owner = owner_[first];
    if (owner == NONE)
      return false;
    const Side& side = largest_[owner];
    const uint64_t* s0 = table_.side0(side.index);
    for (; w < pw.size(); ++w)
      if ((pw[w] & ~gw[w] & ~(side.complement ? complementWord(s0, pw.size(), w, size_) : s0[w])) !=
          0)
        return false;
    return true;
  }

  // The largest sides inside P, by decreasing size; whether any side lies inside P.
  const std::vector<Side>& largest() const { return largest_; }
  bool any() const { return any_; }

  // The species of `side`.
  SpeciesBitset bitsOf(const Side& side) const {
    SpeciesBitset bits(size_);
    const uint64_t* s0 = table_.side0(side.index);
    const size_t count = table_.wordCount();
    for (size_t w = 0; w < count; ++w)
      for (uint64_t word = side.complement ? complementWord(s0, count, w, size_) : s0[w];
           word != 0; word &= word - 1)
        bits.set(w * 64 + static_cast<size_t>(__builtin_ctzll(word)));
    return bits;
  }

  // Whether some side inside P holds all of `rest` (a part of P).
  bool holds(const SpeciesBitset& rest) const {
    if (rest.none())
      return any_;
    const size_t owner = owner_[rest.firstPosition()];
    if (owner == NONE)
      return false;
    const Side& side = largest_[owner];
    const uint64_t* s0 = table_.side0(side.index);
    const Words& r = rest.words();
    for (size_t w = 0; w < r.size(); ++w)
      if ((r[w] & ~(side.complement ? complementWord(s0, r.size(), w, size_) : s0[w])) != 0)
        return false;
    return true;
  }

 private:
  static constexpr size_t NONE = static_cast<size_t>(-1);

  bool meets(const Side& side, const Words& covered) const {
    const uint64_t* s0 = table_.side0(side.index);
    for (size_t w = 0; w < covered.size(); ++w)
      if (((side.complement ? complementWord(s0, covered.size(), w, size_) : s0[w]) & covered[w]) !=
          0)
        return true;
    return false;
  }

  const Side0Words& table_;
  size_t size_;
  const std::vector<size_t>& firstSpecies_;
  bool any_ = false;
  std::vector<Side> largest_;
  std::vector<size_t> owner_;  // per species, the largest side holding it
  std::vector<size_t> start_;  // buffers of the order by size
  std::vector<Side> sorted_;
  Words covered_;
};

// Which groups inside a side P of a conflict resolve it: those whose
// removal leaves P minus the group inside one largest side L of the other
// tree inside P. With the groups given as sides of the named tree's nested
// splits, that is |L| - |g and L| = |P| - |g|, where |g and L| comes from the
// counts of L's species on every named side, O(B + n) per L, in place of a
// word-by-word test per group; only the few L large enough to hold P minus
// some group are counted. Too many such L, or a group without its named
// split, and each group is tested on its own.
struct ResolvingMembers {
  // The most largest sides counted for one side of a conflict.
  static constexpr size_t MOST_SIDES_COUNTED = 4;

  const std::vector<SpeciesBitset>& groups;
  const std::vector<size_t>& groupSplit;
  const std::vector<bool>& groupIsSide1;
  const std::vector<size_t>& groupSizes;
  const NestedSides& namedNesting;
  size_t notNamed;

  void mark(const SpeciesBitset& p, size_t sizeP, const SidesWithin& within,
            const std::vector<size_t>& members, size_t q, std::vector<size_t>& counts,
            std::vector<std::vector<size_t>>& resolved) const {
    if (members.empty())
      return;
    if (!markByCounts(sizeP, within, members, q, counts, resolved))
      for (size_t g : members)
        if (within.holdsDifference(p, groups[g]))
          resolved[g].push_back(q);
  }

 private:
  bool markByCounts(size_t sizeP, const SidesWithin& within, const std::vector<size_t>& members,
                    size_t q, std::vector<size_t>& counts,
                    std::vector<std::vector<size_t>>& resolved) const {
    if (!namedNesting.nested())
      return false;
    size_t largestSmaller = 0;
    bool anySmaller = false;
    for (size_t g : members) {
      if (groupSplit[g] == notNamed)
        return false;
      if (groupSizes[g] < sizeP) {
        anySmaller = true;
        largestSmaller = std::max(largestSmaller, groupSizes[g]);
      }
    }
    // L must hold P minus the group: at least |P| - |g| species.
    const size_t smallestL = sizeP - largestSmaller;
    size_t counted = 0;
    if (anySmaller)
      for (const Side& side : within.largest())
        if (side.size >= smallestL && side.size > 0)
          ++counted;
    if (counted > MOST_SIDES_COUNTED)
      return false;
    // A group that is all of P leaves nothing: it resolves when some side lies inside P.
    for (size_t g : members)
      if (groupSizes[g] == sizeP && within.any())
        resolved[g].push_back(q);
    if (!anySmaller)
      return true;
    for (const Side& side : within.largest()) {
      if (side.size < smallestL || side.size == 0)
        continue;
      namedNesting.countInside(within.bitsOf(side), counts);
      for (size_t g : members) {
        if (groupSizes[g] >= sizeP || groupSizes[g] + side.size < sizeP)
          continue;
        const size_t side0InL = counts[groupSplit[g]];
        const size_t shared = groupIsSide1[g] ? side.size - side0InL : side0InL;
        if (side.size - shared == sizeP - groupSizes[g])
          resolved[g].push_back(q);
      }
    }
    return true;
  }
};

void removeOne(std::map<double, size_t>& counts, double score) {
  const auto found = counts.find(score);
  if (--found->second == 0)
    counts.erase(found);
}

}  // namespace

std::vector<std::vector<size_t>> findResolvedConflicts(
    const SplitTable& named, const SplitTable& other, const std::vector<unsigned int>& conflicts,
    const std::vector<SpeciesBitset>& groups, const std::vector<unsigned int>* groupSplits) {
  std::vector<std::vector<size_t>> resolved(groups.size());
  const Side0Words otherWords(other);
  std::vector<size_t> sizes0(other.getNumberOfBipartitions());
  for (size_t j = 0; j < sizes0.size(); ++j)
    sizes0[j] = other.getSide0(j).count();
  // Both trees' sides 0 nested (as a tree's clades are): every subset test
  // against a conflict becomes a count, found for all sides at once.
  const NestedSides otherNesting(other);
  const NestedSides namedNesting(named);
  // Each group that is a side of a bipartition of `named`: that bipartition
  // and whether the group is its side 1; other groups get subset tests.
  constexpr size_t NOT_NAMED = static_cast<size_t>(-1);
  std::vector<size_t> groupSplit(groups.size(), NOT_NAMED);
  std::vector<bool> groupIsSide1(groups.size(), false);
  std::vector<size_t> groupSizes(groups.size());
  if (groupSplits != nullptr && namedNesting.nested()) {
    for (size_t g = 0; g < groups.size(); ++g) {
      groupSizes[g] = groups[g].count();
      groupSplit[g] = (*groupSplits)[g / 2];
      groupIsSide1[g] = g % 2 == 1;
    }
  } else if (namedNesting.nested() && named.getNumberOfBipartitions() != 0) {
    const SplitIndex namedIndex(named);
    for (size_t g = 0; g < groups.size(); ++g) {
      groupSizes[g] = groups[g].count();
      if (groups[g].size() != named.getSide0(0).size())
        continue;
      const int found = namedIndex.findFirst(named, groups[g]);
      if (found < 0)
        continue;
      groupSplit[g] = static_cast<size_t>(found);
      groupIsSide1[g] = named.getSide0(groupSplit[g]) != groups[g];
    }
  }
  const size_t n = named.getNumberOfBipartitions() == 0 ? 0 : named.getSide0(0).size();
  const bool otherNested =
      otherNesting.nested() && !sizes0.empty() && other.getSide0(0).size() == n;
  // With nested sides, a side inside P meets a larger one inside P exactly
  // when it holds that side's species: its first species tells.
  std::vector<size_t> firstSpecies;
  if (otherNested) {
    firstSpecies.resize(2 * sizes0.size());
    for (size_t j = 0; j < sizes0.size(); ++j) {
      const SpeciesBitset& side0 = other.getSide0(j);
      firstSpecies[2 * j] = side0.firstPosition();
      firstSpecies[2 * j + 1] = side0.complement().firstPosition();
    }
  }
  std::vector<size_t> otherCounts;
  std::vector<size_t> namedCounts;
  std::vector<Side> insideV;
  std::vector<Side> insideW;
  std::vector<size_t> membersV;  // the groups inside V, inside W
  std::vector<size_t> membersW;
  std::vector<size_t> countsOfSide;
  SidesWithin withinV(otherWords, n, firstSpecies);
  SidesWithin withinW(otherWords, n, firstSpecies);
  for (size_t q = 0; q < conflicts.size(); ++q) {
    const SpeciesBitset& v = named.getSide0(conflicts[q]);
    const SpeciesBitset w = v.complement();
    const size_t sizeV = v.count();
    insideV.clear();
    insideW.clear();
    if (otherNested) {
      otherNesting.countInside(v, otherCounts);
      sidesInsideByCounts(otherCounts, sizeV, sizes0, n, insideV, insideW);
    } else {
      sidesInside(otherWords, sizes0, v, insideV, insideW);
    }
    withinV.reset(v, sizeV, insideV);
    withinW.reset(w, n - sizeV, insideW);
    if (namedNesting.nested())
      namedNesting.countInside(v, namedCounts);
    membersV.clear();
    membersW.clear();
    for (size_t g = 0; g < groups.size(); ++g) {
      bool inV;
      bool inW;
      if (groupSplit[g] != NOT_NAMED) {
        const size_t side0InV = namedCounts[groupSplit[g]];
        const size_t shared = groupIsSide1[g] ? sizeV - side0InV : side0InV;
        inV = shared == groupSizes[g];
        inW = shared == 0;
      } else {
        inV = groups[g].isSubsetOf(v);
        inW = !inV && groups[g].isSubsetOf(w);
      }
      if (inV)
        membersV.push_back(g);
      else if (inW)
        membersW.push_back(g);
    }
    const ResolvingMembers byCounts{groups, groupSplit, groupIsSide1, groupSizes,
                                    namedNesting, NOT_NAMED};
    byCounts.mark(v, sizeV, withinV, membersV, q, countsOfSide, resolved);
    byCounts.mark(w, n - sizeV, withinW, membersW, q, countsOfSide, resolved);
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
